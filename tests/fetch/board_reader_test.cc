// The any-board reader on small pages written after each family of phpBB's
// templates: prosilver 3.0, 3.1/3.2 and 3.3, subsilver2, phpBB 2's subSilver
// and a style of its own that keeps phpBB's structure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "board_support.h"
#include "fetch/board_reader.h"

namespace postkeep::fetch {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Starts from contextFor(). Passing true sets dialects.a, which
// DialectsKeyedByThePrintedTimeKeepIt uses to take the printed time instead of the datetime stamp.
BoardContext context(bool dialectA = false) {
  BoardContext c = contextFor();
  c.dialects.a = dialectA;
  return c;
}

// Authors in page order, for whole-list matching.
std::vector<std::string> authorsOf(const BoardPage& page) {
  std::vector<std::string> out;
  for (const BoardPost& p : page.posts) out.push_back(p.author);
  return out;
}

// Each post's date as dtos() (YYYYMMDD in the expectations) plus its time text (HH:MM:SS), joined
// by a space.
std::vector<std::string> whenOf(const BoardPage& page) {
  std::vector<std::string> out;
  for (const BoardPost& p : page.posts) out.push_back(p.when.date.dtos() + " " + p.when.timeText());
  return out;
}

// A body: no tag, no runs of layout white space.
void expectPlain(const std::string& body) {
  // No tag, no double space, no tab and no space before a CRLF. Together with the three-CRLF
  // check, a body may hold at most one blank line in a row.
  EXPECT_THAT(body, Not(HasSubstr("<"))) << body;
  EXPECT_THAT(body, Not(HasSubstr("  "))) << body;
  EXPECT_THAT(body, Not(HasSubstr("\t"))) << body;
  EXPECT_THAT(body, Not(HasSubstr(" \r\n"))) << body;
  EXPECT_THAT(body, Not(HasSubstr("\r\n\r\n\r\n"))) << body;
  // front() and back() are not called on an empty body, where they would be undefined.
  if (!body.empty()) {
    EXPECT_NE(body.front(), ' ');
    EXPECT_NE(body.back(), '\n');
  }
}

// phpBB 3.0 prosilver as the server sends it: "&raquo;" before the date, the
// profile column after the message, <dl class="codebox">, an attachment box.
const char* const kProsilver30 = R"(<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Strict//EN">
<html xmlns="http://www.w3.org/1999/xhtml" dir="ltr" lang="en-gb" xml:lang="en-gb">
<head><meta http-equiv="content-type" content="text/html; charset=UTF-8" />
<title>Board &bull; View topic - Printing a browse</title></head>
<body id="phpbb" class="section-viewtopic ltr">
<div id="wrap"><div id="page-body">
<h2><a href="./viewtopic.php?f=2&amp;t=7">Printing a browse</a></h2>
<div class="topic-actions">
  <div class="pagination">
    25 posts &bull; <a href="#" onclick="jumpto(); return false;" title="Click to jump to page">Page <strong>1</strong> of <strong>3</strong></a> &bull; <span><strong>1</strong><span class="page-sep">, </span><a href="./viewtopic.php?f=2&amp;t=7&amp;start=10">2</a><span class="page-sep">, </span><a href="./viewtopic.php?f=2&amp;t=7&amp;start=20">3</a></span>
  </div>
</div>
<div class="clear"></div>

  <div id="p101" class="post bg2 online">
    <div class="inner"><span class="corners-top"><span></span></span>
    <div class="postbody">
      <ul class="profile-icons"><li class="quote-icon"><a href="./posting.php?mode=quote&amp;f=2&amp;p=101" title="Reply with quote"><span>Reply with quote</span></a></li></ul>
      <h3 class="first"><a href="#p101">Printing a browse</a></h3>
      <p class="author"><a href="./viewtopic.php?p=101#p101"><img src="./styles/prosilver/imageset/icon_post_target.gif" width="11" height="9" alt="Post" title="Post" /></a>by <strong><a href="./memberlist.php?mode=viewprofile&amp;u=2" style="color: #AA0000;" class="username-coloured">Otto</a></strong> &raquo; Fri Aug 21, 2020 3:54 pm </p>
      <div class="content">How do I print a browse?<br /><br />I tried this:<dl class="codebox"><dt>Code: <a href="#" onclick="selectCode(this); return false;">Select all</a></dt><dd><code>oBrw:Print()<br />&nbsp; &nbsp;RETURN NIL</code></dd></dl>but it prints &quot;nothing&quot; <img src="./images/smilies/icon_e_sad.gif" alt=":(" title="Sad" /></div>
      <dl class="attachbox">
        <dt>Attachments</dt>
        <dd>
          <dl class="file">
            <dt class="attach-image"><img class="postimage" src="./download/file.php?id=5" alt="shot.png" onclick="viewableArea(this);" /></dt>
            <dd>shot.png (12.4 KiB) Viewed 31 times</dd>
          </dl>
        </dd>
      </dl>
      <div id="sig101" class="signature">Otto from Vienna, Fri Jan 01, 2010 1:00 am</div>
    </div>
    <dl class="postprofile" id="profile101">
      <dt><a href="./memberlist.php?mode=viewprofile&amp;u=2" style="color: #AA0000;" class="username-coloured">Otto</a></dt>
      <dd><strong>Posts:</strong> 12</dd><dd><strong>Joined:</strong> Sat Jan 31, 2009 9:30 pm</dd>
    </dl>
    <div class="back2top"><a href="#wrap" class="top" title="Top">Top</a></div>
    <span class="corners-bottom"><span></span></span></div>
  </div>
  <hr class="divider" />

  <div id="p102" class="post bg1">
    <div class="inner"><span class="corners-top"><span></span></span>
    <div class="postbody">
      <h3><a href="#p102">Re: Printing a browse</a></h3>
      <p class="author"><a href="./viewtopic.php?p=102#p102"><img src="./styles/prosilver/imageset/icon_post_target.gif" width="11" height="9" alt="Post" title="Post" /></a>by <strong><a href="./memberlist.php?mode=viewprofile&amp;u=3">marc_s</a></strong> &raquo; Fri Aug 21, 2020 4:10 pm </p>
      <div class="content"><blockquote><div><cite>Otto wrote:</cite>but it prints &quot;nothing&quot;</div></blockquote>Set the printer first.<br />See <a href="http://www.example.org/print" class="postlink">the manual</a>.</div>
      <dl class="attachbox">
        <dt>Attachments</dt>
        <dd><dl class="file"><dt><img src="./styles/prosilver/imageset/icon_topic_attach.gif" alt="" /> <a class="postlink" href="./download/file.php?id=6">print.zip</a></dt><dd>(2.1 KiB) Downloaded 7 times</dd></dl></dd>
      </dl>
      <div class="notice">Last edited by <a href="./memberlist.php?mode=viewprofile&amp;u=9" class="username">Moderator</a> on Sat Aug 22, 2020 9:00 am, edited 1 time in total.</div>
    </div>
    <dl class="postprofile" id="profile102">
      <dt><a href="./memberlist.php?mode=viewprofile&amp;u=3">marc_s</a></dt>
      <dd><strong>Joined:</strong> Mon Feb 02, 2009 10:00 am</dd>
    </dl>
    <span class="corners-bottom"><span></span></span></div>
  </div>
  <hr class="divider" />
</div></div>
</body></html>
)";

TEST(BoardReader, Prosilver30) {
  // This is the default context, where a post's date comes from the printed "&raquo;" date because
  // this markup has no datetime stamp.
  const BoardPage page = readBoardPage(kProsilver30, context());
  ASSERT_EQ(page.posts.size(), 2u);
  // The id is the container's "p101" without its "p".
  EXPECT_EQ(page.posts[0].id, "101");
  EXPECT_THAT(authorsOf(page), ElementsAre("Otto", "marc_s"));
  // The printed date, not the signature's, the profile's or the notice's.
  EXPECT_THAT(whenOf(page), ElementsAre("20200821 15:54:00", "20200821 16:10:00"));
  EXPECT_EQ(page.posts[0].title, "Printing a browse");
  // The first post keeps its own heading. The reply's expected title is "Re: " followed by the
  // page's title element text, with its entity left undecoded.
  EXPECT_EQ(page.posts[1].title, "Re: Board &bull; View topic - Printing a browse");
  // The code box: its text in the code list, its caption nowhere.
  EXPECT_THAT(page.posts[0].codes, ElementsAre("oBrw:Print()\r\n   RETURN NIL"));
  // <br /><br /> leaves one blank line, the removed code box leaves a line break, &quot; becomes a
  // double quote, and the smiley becomes its alt text.
  EXPECT_EQ(page.posts[0].body, "How do I print a browse?\r\n\r\nI tried this:\r\nbut it prints \"nothing\" :(");
  // A quote on lines of its own; the link as the sign list renders links.
  EXPECT_EQ(page.posts[1].body,
            "Otto wrote:\r\nbut it prints \"nothing\"\r\nSet the printer first.\r\n"
            "See \"http://www.example.org/print\" the manual.");
  // An attach-image box sets only the image flag, while a file link box sets only the attachment
  // flag.
  EXPECT_TRUE(page.posts[0].attachments.image);
  EXPECT_FALSE(page.posts[0].attachments.attachment);
  EXPECT_FALSE(page.posts[1].attachments.image);
  EXPECT_TRUE(page.posts[1].attachments.attachment);
  // Signature, attachment captions and the edit notice must stay out of every body.
  for (const BoardPost& p : page.posts) {
    expectPlain(p.body);
    EXPECT_THAT(p.body, Not(HasSubstr("Vienna")));
    EXPECT_THAT(p.body, Not(HasSubstr("shot.png")));
    EXPECT_THAT(p.body, Not(HasSubstr("Last edited")));
  }
  // The numbers match the fixture's pagination: 25 posts, links stepping by 10, start 0, page 1 of
  // 3, next start 10.
  expectPaging(page.pagination, 25, 10, 0, 1, 3, 10);
}

// prosilver 3.1/3.2 in German: the profile column (with its "Dabei seit"
// date) before the message, no <time>, list pagination with the jump box.
const char* const kProsilver32German = R"(<!DOCTYPE html>
<html dir="ltr" lang="de">
<head><meta charset="utf-8" /><title>Drucken eines Browse - Seite 2 - Forum</title></head>
<body id="phpbb" class="nojs notouch section-viewtopic ltr ">
<h2 class="topic-title"><a href="./viewtopic.php?f=2&amp;t=7&amp;start=15">Drucken eines Browse</a></h2>
<div class="action-bar bar-top">
  <div class="pagination">
    47 Beiträge
    <ul>
    <li class="dropdown-container dropdown-button-control dropdown-page-jump page-jump">
      <a class="button button-icon-only dropdown-trigger" href="#" title="Klicke, um auf Seite … zu gehen" role="button"><i class="icon fa-level-down fa-rotate-270" aria-hidden="true"></i><span class="sr-only">Seite <strong>2</strong> von <strong>4</strong></span></a>
      <div class="dropdown"><ul class="dropdown-contents"><li>Gehe zu Seite:</li><li class="page-jump-form">
        <input type="number" name="page-number" min="1" max="999999" title="Gib die Nummer der Seite ein" class="inputbox tiny" data-per-page="15" data-base-url="./viewtopic.php?f=2&amp;t=7" data-start-name="start" />
      </li></ul></div>
    </li>
    <li class="arrow previous"><a class="button button-icon-only" href="./viewtopic.php?f=2&amp;t=7" rel="prev" role="button"><i class="icon fa-chevron-left fa-fw"></i><span class="sr-only">Zurück</span></a></li>
    <li><a class="button" href="./viewtopic.php?f=2&amp;t=7" role="button">1</a></li>
    <li class="active"><span>2</span></li>
    <li><a class="button" href="./viewtopic.php?f=2&amp;t=7&amp;start=30" role="button">3</a></li>
    <li><a class="button" href="./viewtopic.php?f=2&amp;t=7&amp;start=45" role="button">4</a></li>
    </ul>
  </div>
</div>

    <div id="p216" class="post has-profile bg2">
    <div class="inner">
    <dl class="postprofile" id="profile216">
      <dt class="has-profile-rank no-avatar">
        <a href="./memberlist.php?mode=viewprofile&amp;u=5" class="username">Jürgen Bäcker</a>
      </dt>
      <dd class="profile-joined"><strong>Registriert:</strong> Mo 2. Feb 2009, 10:00</dd>
    </dl>
    <div class="postbody">
      <div id="post_content216">
      <h3 class="first"><a href="#p216">Re: Drucken eines Browse</a></h3>
      <ul class="post-buttons"><li><a href="./posting.php?mode=quote&amp;f=2&amp;p=216" title="Mit Zitat antworten" class="button button-icon-only"><i class="icon fa-quote-left fa-fw"></i><span class="sr-only">Zitieren</span></a></li></ul>
      <p class="author">
        <a class="unread" href="./viewtopic.php?p=216#p216" title="Beitrag"><i class="icon fa-file fa-fw icon-lightgray icon-md" aria-hidden="true"></i><span class="sr-only">Beitrag</span></a>
        <span class="responsive-hide">von <strong><a href="./memberlist.php?mode=viewprofile&amp;u=5" class="username">Jürgen Bäcker</a></strong> &raquo; </span>Fr 21. Aug 2020, 15:54
      </p>
      <div class="content">Zeile eins<br>
Zeile zwei
	  mit     Einrückung</div>
      </div>
    </div>
    </div>
    </div>

    <div id="p219" class="post has-profile bg1">
    <div class="inner">
    <dl class="postprofile" id="profile219">
      <dt class="no-profile-rank no-avatar"><span class="username">Gast</span></dt>
    </dl>
    <div class="postbody">
      <div id="post_content219">
      <h3><a href="#p219">Re: Drucken eines Browse</a></h3>
      <p class="author">
        <a class="unread" href="./viewtopic.php?p=219#p219" title="Beitrag"><i class="icon fa-file fa-fw"></i><span class="sr-only">Beitrag</span></a>
        <span class="responsive-hide">von <strong><span class="username">Gast</span></strong> &raquo; </span>Sa 22. Aug 2020, 9:05
      </p>
      <div class="content">Danke!</div>
      </div>
    </div>
    </div>
    </div>
</body></html>
)";

TEST(BoardReader, Prosilver32InGerman) {
  const BoardPage page = readBoardPage(kProsilver32German, context());
  ASSERT_EQ(page.posts.size(), 2u);
  // Accented names come through unchanged. The second author comes from a span rather than a
  // profile link.
  EXPECT_THAT(authorsOf(page), ElementsAre("Jürgen Bäcker", "Gast"));
  // The German printed date is read, "9:05" is padded to 09:05:00, and the profile's "Registriert"
  // date, which comes first in the markup, is passed over.
  EXPECT_THAT(whenOf(page), ElementsAre("20200821 15:54:00", "20200822 09:05:00"));
  EXPECT_EQ(page.posts[0].title, "Re: Drucken eines Browse");
  // A <br> plus a source newline gives one CRLF. A newline without <br>, the tab and the run of
  // spaces all collapse to single spaces.
  EXPECT_EQ(page.posts[0].body, "Zeile eins\r\nZeile zwei mit Einrückung");
  // Per page 15 and start 15 come from data-per-page and the link pattern. Page 2 of 4 has next
  // start 30.
  expectPaging(page.pagination, 47, 15, 15, 2, 4, 30);
}

// prosilver 3.3: <time datetime> beside the printed date, a quote whose
// header carries a date, an inline attachment, a "last post" box beside the
// posts.
const char* const kProsilver33 = R"(<!DOCTYPE html>
<html dir="ltr" lang="en-gb">
<head><meta charset="utf-8" /><title>DMC timing - Example board</title></head>
<body id="phpbb">
<div class="sidebar"><div class="lastpost">Last post <a href="./viewtopic.php?p=999#p999">Re: Other topic</a> by <a href="./memberlist.php?u=8" class="username">Sidebar</a> &raquo; Sat Jan 01, 2022 1:00 am</div></div>
<div class="action-bar bar-top"><div class="pagination">2 posts &bull; Page <strong>1</strong> of <strong>1</strong></div></div>
<div id="p300" class="post has-profile bg2">
  <div class="inner">
  <dl class="postprofile" id="profile300"><dt><a href="./memberlist.php?u=3" class="username">Evtim</a></dt></dl>
  <div class="postbody"><div id="post_content300">
    <h3 class="first"><a href="./viewtopic.php?p=300#p300">DMC timing</a></h3>
    <p class="author"><a class="unread" href="./viewtopic.php?p=300#p300" title="Post"><i class="icon fa-file fa-fw"></i><span class="sr-only">Post</span></a>
      <span class="responsive-hide">by <strong><a href="./memberlist.php?u=3" class="username">Evtim</a></strong> &raquo; </span><time datetime="2024-11-12T10:43:23+00:00">Tue Nov 12, 2024 3:43 am</time></p>
    <div class="content">Hello,<br>
see the picture:<br>
<div class="inline-attachment"><dl class="file"><dt class="attach-image"><img class="postimage" src="./download/file.php?id=9" alt="dmc.png"></dt><dd>dmc.png (1 KiB)</dd></dl></div></div>
  </div></div>
  </div>
</div>
<div id="p301" class="post has-profile bg1">
  <div class="inner">
  <dl class="postprofile" id="profile301"><dt><a href="./memberlist.php?u=4" class="username-coloured" style="color:#00AA00">Fisk</a></dt></dl>
  <div class="postbody"><div id="post_content301">
    <h3><a href="./viewtopic.php?p=301#p301">Re: DMC timing</a></h3>
    <p class="author"><a class="unread" href="./viewtopic.php?p=301#p301" title="Post"><i class="icon fa-file fa-fw"></i></a>
      <span class="responsive-hide">by <strong><a href="./memberlist.php?u=4" class="username-coloured" style="color:#00AA00">Fisk</a></strong> &raquo; </span><time datetime="2024-11-12T12:30:43+00:00">Tue Nov 12, 2024 5:30 am</time></p>
    <div class="content"><blockquote cite="./viewtopic.php?p=300#p300"><div><cite><a href="./memberlist.php?u=3">Evtim</a> wrote: <a href="./viewtopic.php?p=300#p300" data-post-id="300"><i class="icon fa-arrow-circle-up"></i></a><span class="responsive-hide">Mon Nov 11, 2024 1:00 am</span></cite>
Is it 1?
</div></blockquote>

Yes.<br>
<div class="codebox"><p>Code: <a href="#" onclick="selectCode(this); return false;">Select all</a></p><pre><code>lda #$01
sta $4010</code></pre></div>
Both &amp; more.</div>
  </div></div>
  </div>
</div>
<div id="page-footer" class="page-footer" role="contentinfo">Powered by phpBB</div>
</body></html>
)";

TEST(BoardReader, Prosilver33StampWinsInTheDefaultDialect) {
  const BoardPage page = readBoardPage(kProsilver33, context());
  // The sidebar links to a post but has no p<id> container, so it adds none.
  ASSERT_EQ(page.posts.size(), 2u);  // the sidebar's last post is none
  EXPECT_THAT(authorsOf(page), ElementsAre("Evtim", "Fisk"));
  // Taken from the datetime attributes, seconds included, not from the printed 3:43 am and 5:30
  // am.
  EXPECT_THAT(whenOf(page), ElementsAre("20241112 10:43:23", "20241112 12:30:43"));
  EXPECT_EQ(page.posts[0].title, "DMC timing");
  // As with Prosilver30, the reply's expected title is "Re: " plus the page title.
  EXPECT_EQ(page.posts[1].title, "Re: DMC timing - Example board");
  // The inline attachment sets the image flag and leaves no text. The <br> before it leaves no
  // trailing line break.
  EXPECT_TRUE(page.posts[0].attachments.image);
  EXPECT_EQ(page.posts[0].body, "Hello,\r\nsee the picture:");
  // The code box's newline becomes CRLF in the code text, and the box is left out of the body.
  EXPECT_THAT(page.posts[1].codes, ElementsAre("lda #$01\r\nsta $4010"));
  // Links in the quote's cite are written as quoted hrefs, the icon is dropped and the quoted date
  // stays. The blank source line before "Yes." does not give an empty line, and &amp; becomes &.
  EXPECT_EQ(page.posts[1].body,
            "\"./memberlist.php?u=3\" Evtim wrote: \"./viewtopic.php?p=300#p300\" Mon Nov 11, 2024 1:00 am\r\n"
            "Is it 1?\r\nYes.\r\nBoth & more.");
  for (const BoardPost& p : page.posts) expectPlain(p.body);
  // No per-page value and no later page: 0 and -1 where a step and a next start would be.
  expectPaging(page.pagination, 2, 0, 0, 1, 1, -1);
}

TEST(BoardReader, DialectsKeyedByThePrintedTimeKeepIt) {
  const BoardPage page = readBoardPage(kProsilver33, context(true));
  // With dialects.a set, the printed twelve-hour times are used (3:43 am becomes 03:43:00, with
  // seconds 00) and the datetime stamps are ignored.
  EXPECT_THAT(whenOf(page), ElementsAre("20241112 03:43:00", "20241112 05:30:00"));
}

// subsilver2 (phpBB 3.0): a table per post, the anchor <a name="p12">,
// "Post subject:" and "Posted:" labels, the signature in a second
// postbody span, the clock of the page in the header.
const char* const kSubsilver2 = R"(<html dir="ltr" lang="en-gb">
<head><meta http-equiv="content-type" content="text/html; charset=UTF-8" /><title>Band &bull; View topic - Fancy bits</title></head>
<body class="ltr">
<table width="100%"><tr><td class="gensmall"></td><td class="gensmall" align="right">It is currently Wed Jul 21, 2010 5:15 pm<br /></td></tr></table>
<div id="pageheader"><h2><a class="titles" href="./viewtopic.php?f=1&amp;t=3">Fancy bits</a></h2></div>
<table width="100%" cellspacing="1"><tr>
  <td class="nav" valign="middle" nowrap="nowrap">&nbsp;Page <strong>1</strong> of <strong>1</strong><br /></td>
  <td class="gensmall" nowrap="nowrap">&nbsp;[ 3 posts ]&nbsp;</td>
</tr></table>
<table class="tablebg" width="100%" cellspacing="1">
<tr><th>Author</th><th>Message</th></tr>
<tr class="row1">
  <td align="center" valign="middle"><a name="p12"></a><b class="postauthor">tim</b></td>
  <td width="100%" height="25"><table width="100%" cellspacing="0"><tr>
    <td class="gensmall" width="100%"><div style="float: left;">&nbsp;<b>Post subject:</b> Fancy bits</div><div style="float: right;"><a href="./viewtopic.php?p=12#p12"><img src="./styles/subsilver2/imageset/icon_post_target.gif" width="12" height="9" alt="Post" title="Post" /></a><b>Posted:</b> Fri Sep 04, 2009 8:33 pm&nbsp;</div></td>
  </tr></table></td>
</tr>
<tr class="row1">
  <td valign="top" class="profile"><span class="postdetails"><br /><b>Joined:</b> Fri Sep 04, 2009 8:31 pm<br /><b>Posts:</b> 73</span></td>
  <td valign="top"><table width="100%" cellspacing="5"><tr><td>
    <div class="postbody">I am <span style="color: #BF40BF">OVERWHELMED</span>!</div>
    <br clear="all" /><br />
    <span class="postbody"><br />_________________<br /><a href="http://www.example.org/tim" class="postlink">my site</a></span>
  </td></tr></table></td>
</tr>
</table>
<table class="tablebg" width="100%" cellspacing="1">
<tr class="row2">
  <td align="center" valign="middle"><a name="p15"></a><b class="postauthor">Guest</b></td>
  <td width="100%" height="25"><table width="100%" cellspacing="0"><tr>
    <td class="gensmall" width="100%"><div style="float: left;">&nbsp;<b>Post subject:</b> Re: Fancy bits</div><div style="float: right;"><a href="./viewtopic.php?p=15#p15"><img src="./styles/subsilver2/imageset/icon_post_target.gif" alt="Post" /></a><b>Posted:</b> Today, 10:00 am&nbsp;</div></td>
  </tr></table></td>
</tr>
<tr class="row2">
  <td valign="top" class="profile"><span class="postdetails"></span></td>
  <td valign="top"><table width="100%" cellspacing="5"><tr><td><div class="postbody">at?</div></td></tr></table></td>
</tr>
</table>
<table class="tablebg" width="100%" cellspacing="1">
<tr class="row1">
  <td align="center" valign="middle"><a name="p16"></a><b class="postauthor">piss</b></td>
  <td width="100%" height="25"><table width="100%" cellspacing="0"><tr>
    <td class="gensmall" width="100%"><div style="float: left;">&nbsp;<b>Post subject:</b> Re: Fancy bits</div><div style="float: right;"><a href="./viewtopic.php?p=16#p16"><img src="./styles/subsilver2/imageset/icon_post_target.gif" alt="Post" /></a><b>Posted:</b> Yesterday, 11:59 pm&nbsp;</div></td>
  </tr></table></td>
</tr>
<tr class="row1">
  <td valign="top" class="profile"></td>
  <td valign="top"><table width="100%" cellspacing="5"><tr><td><div class="postbody">nice forum.<br />see you</div></td></tr></table></td>
</tr>
</table>
</body></html>
)";

TEST(BoardReader, Subsilver2) {
  // Each post spans two table rows: a header row with anchor, author and dates, and a row with
  // profile and message.
  const BoardPage page = readBoardPage(kSubsilver2, context());
  ASSERT_EQ(page.posts.size(), 3u);
  // The id comes from the anchor name "p15" without its "p".
  EXPECT_EQ(page.posts[1].id, "15");
  EXPECT_THAT(authorsOf(page), ElementsAre("tim", "Guest", "piss"));
  // "Today" and "Yesterday" are the days of the page's own clock.
  EXPECT_THAT(whenOf(page), ElementsAre("20090904 20:33:00", "20100721 10:00:00", "20100720 23:59:00"));
  EXPECT_EQ(page.posts[0].title, "Fancy bits");
  // The colour span leaves only its text. The second postbody span, the signature, is not part of
  // the body.
  EXPECT_EQ(page.posts[0].body, "I am OVERWHELMED!");
  EXPECT_EQ(page.posts[2].body, "nice forum.\r\nsee you");
  // Three posts on a single page, with no step and no next start.
  expectPaging(page.pagination, 3, 0, 0, 1, 1, -1);
}

// phpBB 2 subSilver in ISO-8859-1: the anchor <a name="101"> without "p",
// the joined date before the posted date, code and quote tables, the
// signature after "_________________" inside the message cell, "Goto page".
const std::string kPhpbb2 =
    "<html dir=\"ltr\">\n<head>\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\n"
    "<title>Forum :: Voir le sujet - Caf\xE9 au lait</title>\n</head>\n<body>\n"
    "<table width=\"100%\"><tr><td align=\"left\" valign=\"bottom\" colspan=\"2\">"
    "<a class=\"maintitle\" href=\"viewtopic.php?t=5&amp;start=15\">Caf\xE9 au lait</a><br />"
    "<span class=\"gensmall\"><b>Aller \xE0 la page <a href=\"viewtopic.php?t=5&amp;start=0\">1</a>, <b>2</b>"
    "</b></span></td></tr></table>\n"
    "<table class=\"forumline\" width=\"100%\" cellspacing=\"1\" cellpadding=\"3\" border=\"0\">\n"
    "<tr><th class=\"thLeft\" width=\"150\" height=\"26\" nowrap=\"nowrap\">Auteur</th>"
    "<th class=\"thRight\" nowrap=\"nowrap\">Message</th></tr>\n"
    "<tr>\n<td width=\"150\" align=\"left\" valign=\"top\" class=\"row1\"><span class=\"name\"><a name=\"4711\"></a>"
    "<b>Ren\xE9</b></span><br /><span class=\"postdetails\">Habitu\xE9<br /><br />Inscrit le: 12 Jan 2005<br />"
    "Messages: 310</span><br /></td>\n"
    "<td class=\"row1\" width=\"100%\" height=\"28\" valign=\"top\"><table width=\"100%\" border=\"0\" "
    "cellspacing=\"0\" cellpadding=\"0\">\n<tr>\n<td width=\"100%\"><a href=\"viewtopic.php?p=4711#4711\">"
    "<img src=\"templates/subSilver/images/icon_minipost.gif\" width=\"12\" height=\"9\" alt=\"Message\" "
    "title=\"Message\" border=\"0\" /></a><span class=\"postdetails\">Post\xE9 le: Lun 15 Jan 2007 10:05"
    "<span class=\"gen\">&nbsp;</span>&nbsp; &nbsp;Sujet du message: Re: Caf\xE9 au lait</span></td>\n"
    "</tr>\n<tr>\n<td colspan=\"2\"><hr /></td>\n</tr>\n<tr>\n<td colspan=\"2\"><span class=\"postbody\">"
    "Comme ceci :\n<br />\n</span><table width=\"90%\" cellspacing=\"1\" cellpadding=\"3\" border=\"0\" "
    "align=\"center\"><tr> <td><span class=\"genmed\"><b>Code:</b></span></td> </tr> <tr> <td class=\"code\">"
    "x := 1\n<br />\n&nbsp; &nbsp;y := 2</td> </tr></table><span class=\"postbody\">\n<br />\n"
    "</span><table width=\"90%\" cellspacing=\"1\" cellpadding=\"3\" border=\"0\" align=\"center\"><tr> <td>"
    "<span class=\"genmed\"><b>Marc a \xE9" "crit:</b></span></td> </tr> <tr> <td class=\"quote\">"
    "et le lait ?</td> </tr></table><span class=\"postbody\">\n<br />\nChaud.\n<br />\n_________________\n<br />\n"
    "Ren\xE9 de Lyon</span><span class=\"gensmall\"><br /><br />Dernière édition par Ren\xE9 le Lun 15 Jan 2007 "
    "10:06; édité 1 fois</span></td>\n</tr>\n</table></td>\n</tr>\n"
    "<tr><td class=\"spaceRow\" colspan=\"2\" height=\"1\"><img src=\"templates/subSilver/images/spacer.gif\" "
    "alt=\"\" width=\"1\" height=\"1\" /></td></tr>\n"
    "<tr>\n<td width=\"150\" align=\"left\" valign=\"top\" class=\"row2\"><span class=\"name\"><a name=\"4712\"></a>"
    "<b>Marc</b></span><br /><span class=\"postdetails\"><br /><br />Inscrit le: 02 Feb 2006</span><br /></td>\n"
    "<td class=\"row2\" width=\"100%\" height=\"28\" valign=\"top\"><table width=\"100%\" border=\"0\" "
    "cellspacing=\"0\" cellpadding=\"0\">\n<tr>\n<td width=\"100%\"><a href=\"viewtopic.php?p=4712#4712\">"
    "<img src=\"templates/subSilver/images/icon_minipost.gif\" alt=\"Message\" /></a><span class=\"postdetails\">"
    "Post\xE9 le: Lun 15 Jan 2007 11:30<span class=\"gen\">&nbsp;</span>&nbsp; &nbsp;Sujet du message: </span></td>\n"
    "</tr>\n<tr>\n<td colspan=\"2\"><hr /></td>\n</tr>\n<tr>\n<td colspan=\"2\"><span class=\"postbody\">Merci.</span>"
    "<span class=\"gensmall\"></span></td>\n</tr>\n</table></td>\n</tr>\n"
    "<tr align=\"center\"><td class=\"catBottom\" colspan=\"2\" height=\"28\"><span class=\"gensmall\">"
    "Afficher les messages depuis: <select name=\"postdays\"><option value=\"0\">Tous</option></select></span>"
    "</td></tr>\n</table>\n"
    "<span class=\"nav\">Page <b>2</b> sur <b>2</b></span>\n</body>\n</html>\n";

TEST(BoardReader, Phpbb2SubSilverInLatin1) {
  BoardContext c = context();
  // The start comes from the context, as the request asked for it, and shows up again in the
  // paging check below.
  c.start = 15;
  const BoardPage page = readBoardPage(kPhpbb2, c);
  // The charset is read from the http-equiv meta tag.
  EXPECT_EQ(page.charset, "iso-8859-1");
  // The iso-8859-1 page's single-byte letters are expected in their two-byte UTF-8 form, in the
  // title and in the author below.
  EXPECT_EQ(page.title, "Forum :: Voir le sujet - Caf\xC3\xA9 au lait");
  ASSERT_EQ(page.posts.size(), 2u);
  // The anchor name is the bare number, with no "p" to strip.
  EXPECT_EQ(page.posts[0].id, "4711");
  EXPECT_THAT(authorsOf(page), ElementsAre("Ren\xC3\xA9", "Marc"));
  // The posted date, not the joined date before it.
  EXPECT_THAT(whenOf(page), ElementsAre("20070115 10:05:00", "20070115 11:30:00"));
  // The title comes from the "Sujet du message:" text of the post's header.
  EXPECT_EQ(page.posts[0].title, "Re: Caf\xC3\xA9 au lait");
  // As with the newer code box, <br /> becomes CRLF and "&nbsp; &nbsp;" becomes three spaces.
  EXPECT_THAT(page.posts[0].codes, ElementsAre("x := 1\r\n   y := 2"));
  // The code table leaves a blank line. The quote's header and text stay on lines of their own.
  // The signature after the underscore line and the edit note in the gensmall span are dropped.
  EXPECT_EQ(page.posts[0].body, "Comme ceci :\r\n\r\nMarc a \xC3\xA9" "crit:\r\net le lait ?\r\n\r\nChaud.");
  // The empty subject and the empty gensmall span of the second post leave nothing in its body.
  EXPECT_EQ(page.posts[1].body, "Merci.");
  for (const BoardPost& p : page.posts) {
    expectPlain(p.body);
    EXPECT_THAT(p.body, Not(HasSubstr("Lyon")));
    EXPECT_THAT(p.body, Not(HasSubstr("dition")));
  }
  // phpBB 2 shows no post count: the pages tell where the topic ends.
  expectPaging(page.pagination, -1, 0, 15, 2, 2, -1);
}

// A style of its own (class names, markup and order changed) that keeps
// phpBB's structure: the p<id> container, the post's own link before the
// date, the content and user name classes. Italian dates, 25 posts a page.
const char* const kCustomStyle = R"(<!DOCTYPE html>
<html lang="it">
<head><meta charset="utf-8"><title>Aggiornamento • Forum</title></head>
<body>
<nav class="pagination">60 messaggi <a href="./viewtopic.php?t=9&amp;start=25">2</a> <a href="./viewtopic.php?t=9&amp;start=50">3</a></nav>
<main>
<article id="p5001" class="message">
  <header>
    <h4 class="subject">Aggiornamento del forum</h4>
    <a class="permalink" href="./viewtopic.php?p=5001#p5001">#1</a>
    <span class="when">martedì 21 gennaio 2020, 14:24</span>
  </header>
  <aside class="who"><span style="color:#AA0000" class="username-coloured">Janvitus</span> <em>Iscritto il: 2 gen 2008, 10:00</em></aside>
  <section class="content">Questo aggiornamento ci ha fatto <strong>tribolare</strong>.</section>
  <footer class="signature">Janvitus · 1 gennaio 2019</footer>
</article>
<article id="p5002" class="message">
  <header>
    <a class="permalink" href="./viewtopic.php?p=5002#p5002">#2</a>
    <span class="when">giovedì 23 gennaio 2020, 19:20</span>
  </header>
  <aside class="who"><a href="./memberlist.php?u=7" class="username">Marco</a></aside>
  <section class="content">Grazie!</section>
</article>
</main>
</body></html>
)";

TEST(BoardReader, AStyleOfItsOwnThatKeepsPhpbbsStructure) {
  // Posts are found by their p<id> article containers, even though every class name around them
  // differs.
  const BoardPage page = readBoardPage(kCustomStyle, context());
  ASSERT_EQ(page.posts.size(), 2u);
  // The coloured span and the username link both count as the author, and the "Iscritto il" date
  // beside them is not used.
  EXPECT_THAT(authorsOf(page), ElementsAre("Janvitus", "Marco"));
  // Italian weekday and month names are read from the "when" span after the post's own link.
  EXPECT_THAT(whenOf(page), ElementsAre("20200121 14:24:00", "20200123 19:20:00"));
  // The title comes from the h4. The second post has no heading and is not checked here.
  EXPECT_EQ(page.posts[0].title, "Aggiornamento del forum");
  // The strong tag leaves its text, and the footer signature is not part of the body.
  EXPECT_EQ(page.posts[0].body, "Questo aggiornamento ci ha fatto tribolare.");
  // 60 posts, a step of 25 from the links, and page 1. The page count is 0 because the page prints
  // no "Page x of y". The next start is 25.
  expectPaging(page.pagination, 60, 25, 0, 1, 0, 25);
}

TEST(BoardReader, WhatIsNoPost) {
  const char* const pages[] = {
      // phpBB's information page, a login page, an empty page
      R"(<html><head><title>Information</title></head><body><div class="panel" id="message"><h2>Information</h2><p>The requested topic does not exist.</p></div></body></html>)",
      R"(<html><body><form id="login"><div class="content"><input name="username"></div></form></body></html>)",
      "",
      // anchors without a message; a post container inside a template
      R"(<a name="p1"></a><div id="p2" class="post">no content here</div><template><div id="p3"><div class="content">x</div></div></template>)",
      // a script holding a post's markup
      R"(<script type="text/x-jsrender"><div id="p4" class="post"><div class="content">{{:x}}</div></div></script>)",
  };
  // Every case must give an empty post list: a message panel, a login form with a content div but
  // no post container, empty input, bare anchors, a container without content, and containers
  // inside template or script elements.
  for (const char* p : pages) EXPECT_TRUE(readBoardPage(p, context()).posts.empty()) << p;
}

TEST(BoardReader, ImageTagsTheSignListCannotRenderShowTheirText) {
  // A smiley file the default list does not know, a link with attributes
  // it does not expect.
  const char* const page =
      R"(<div id="p1" class="post"><div class="content">chance <img src="images/smilies/icon_custom.gif" alt=":D" title="Heureux" /> and <a href="http://x.org/a" class="postlink" rel="nofollow">a link</a></div></div>)";
  const BoardPage read = readBoardPage(page, context());
  ASSERT_EQ(read.posts.size(), 1u);
  // The unknown smiley falls back to its alt text, and the link with an extra rel attribute is
  // still written as quoted href followed by its text.
  EXPECT_EQ(read.posts[0].body, "chance :D and \"http://x.org/a\" a link");
  // Without a sign list the markup goes as it is.
  BoardContext none = context();
  // With no sign list, the image leaves nothing and the link leaves only its text. The double
  // space around the removed image collapses to one.
  none.signs = nullptr;
  EXPECT_EQ(readBoardPage(page, none).posts[0].body, "chance and a link");
}

TEST(BoardReader, SameAsTheMarkerRulesWhereTheyReadEveryPost) {
  const DialectUrls dialects;
  // prosilver 3.3 in the default dialect; 3.0 ("&raquo;" and a twelve-hour
  // clock) in the month-name dialect, where the marker rules miss its file
  // attachment (its icon is an <img>) and the reader does not.
  EXPECT_TRUE(sameAsMarkerRules(kProsilver33, DialectUrls::kUrls[0]));
  EXPECT_TRUE(sameAsMarkerRules(kProsilver30, DialectUrls::kUrls[1]));
}

}  // namespace
}  // namespace postkeep::fetch
