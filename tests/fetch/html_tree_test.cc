// The document tree under the any-board reader: nesting as browsers build it
// where topic pages need it, raw text, attributes, and hostile input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "fetch/html_tree.h"

namespace postkeep::fetch::html {
namespace {

// The tree as nested names: "div(p(#text) p)" for elements, "#text" for text.
std::string shape(const Tree& t, uint32_t from = 0, uint32_t to = UINT32_MAX) {
  std::string out;
  to = std::min(to, t.size());
  for (uint32_t i = from; i < to;) {
    if (!out.empty()) out += ' ';
    if (t[i].text) {
      out += "#";
      out += t.text(i);
      ++i;
      continue;
    }
    out += t.name(i);
    if (t[i].last > i + 1) out += "(" + shape(t, i + 1, t[i].last) + ")";
    i = t[i].last;
  }
  return out;
}

TEST(HtmlTree, NestingAsBrowsersBuildIt) {
  struct Case {
    const char* html;
    const char* shape;
  } cases[] = {
      {"<div><p>a<p>b</div>c", "div(p(#a) p(#b)) #c"},                                // a paragraph ends the one before
      {"<p>a<div>b</div>", "p(#a) div(#b)"},                                           // a block ends a paragraph
      {"<ul><li>a<li>b<ul><li>c</ul><li>d</ul>", "ul(li(#a) li(#b ul(li(#c))) li(#d))"},  // list items
      {"<dl><dt>a<dd>b<dt>c</dl>", "dl(dt(#a) dd(#b) dt(#c))"},
      {"<table><tr><td>a<td>b<tr><td>c</table>", "table(tr(td(#a) td(#b)) tr(td(#c)))"},
      {"<b>a<br>b<img src=x>c</b>", "b(#a br #b img #c)"},                            // void elements
      {"<div>a</span>b</div>", "div(#a #b)"},                                          // an end tag with nothing open
      {"<div><span>a</div>b", "div(span(#a)) #b"},                                    // an end tag closes what it encloses
      {"<div><table><tr><td>a</div>b</td></tr></table>c</div>",                      // not across a table cell
       "div(table(tr(td(#a #b))) #c)"},
      {"<a name=\"p1\"/><b>x</b>", "a b(#x)"},                                         // XHTML's self-closing form
      {"a<!-- <div> -->b<!DOCTYPE html>c", "#a #b #c"},                                // comments and declarations
      {"x < y <3 </ z", "#x < y <3 </ z"},                                             // '<' that starts no tag
      {"<script>if (a</b) document.write('</div>')</script><p>x", "script p(#x)"},   // raw text
      {"<title>A &amp; <b>B</b></title>", "title(#A &amp; <b>B</b>)"},
      {"<DIV CLASS=x><P>a</P></DIV>", "DIV(P(#a))"},                                    // any case
      {"<div title=\"a>b\" data-x='c\"d'>e</div>", "div(#e)"},                         // '>' inside a quoted value
      {"<div><span>unclosed", "div(span(#unclosed))"},
      {"<div class=\"x", ""},                                                          // the page ends in a tag
  };
  for (const auto& c : cases) {
    const Tree t(c.html);
    EXPECT_EQ(shape(t), c.shape) << c.html;
  }
}

TEST(HtmlTree, AttributesClassesAndExtents) {
  const std::string page =
      "<div id=\"p12\" class=\"post  bg2\tonline\" data-date='2020-01-02' title=a=b hidden>"
      "<p class=author>x</p></div><a name=\"p7\" CLASS=\"Postlink\">y</a>";
  static constexpr std::string_view kIndexed[] = {"post", "author", "online", "postlink"};
  const Tree t(page, kIndexed);
  ASSERT_TRUE(t.is(0, Tag::Div));
  EXPECT_EQ(t.id(0), "p12");
  EXPECT_EQ(t.attr(0, "data-date"), "2020-01-02");
  EXPECT_EQ(t.attr(0, "TITLE"), "a=b");
  bool found = false;
  EXPECT_EQ(t.attr(0, "hidden", &found), "");
  EXPECT_TRUE(found);
  EXPECT_FALSE(t.hasAttr(0, "lang"));
  EXPECT_TRUE(t.hasClass(0, "bg2"));
  EXPECT_FALSE(t.hasClass(0, "bg"));
  EXPECT_TRUE(t.hasClass(0, 0u));   // post
  EXPECT_TRUE(t.hasClass(0, 2u));   // online
  EXPECT_FALSE(t.hasClass(0, 1u));  // author is the paragraph's
  EXPECT_TRUE(t[0].data);
  EXPECT_TRUE(t.hasClass(1, 1u));
  EXPECT_EQ(t.inner(1), "x");
  EXPECT_EQ(t.ancestor(2, Tag::Div), 0u);
  EXPECT_TRUE(t.within(2, 0));
  // Class words match case and all: "Postlink" is not "postlink".
  ASSERT_TRUE(t.is(3, Tag::A));
  EXPECT_EQ(t.nameAttr(3), "p7");
  EXPECT_FALSE(t.hasClass(3, 3u));
  EXPECT_THAT(t.named(), ::testing::ElementsAre(0u, 1u, 3u));
}

TEST(HtmlTree, HostileNestingStaysLinear) {
  // Deep nesting, end tags that match nothing, and list items that look for
  // an open item below thousands of elements: all in one pass.
  std::string page = "<ul><li>";
  for (int i = 0; i < 100000; ++i) page += "<div>";
  for (int i = 0; i < 100000; ++i) page += "<li></span>";
  const Tree t(page);
  EXPECT_EQ(t.size(), 2u + 100000u + 100000u);
  EXPECT_EQ(t[0].last, t.size());
}

TEST(HtmlTree, CharacterReferences) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a &amp; b &lt;c&gt; &quot;d&quot; &apos;", "a & b <c> \"d\" '"},
      {"&raquo; &bull; &nbsp;&hellip;", "\xC2\xBB \xE2\x80\xA2 \xC2\xA0\xE2\x80\xA6"},
      {"&#187;&#x2019;&#X41;&#150;", "\xC2\xBB\xE2\x80\x99" "A\xE2\x80\x93"},  // 150: code page 1252's en dash
      {"&eacute;t&eacute; &Ouml;l &Omega;&sigmaf;", "\xC3\xA9t\xC3\xA9 \xC3\x96l \xCE\xA9\xCF\x82"},
      {"&amp &copy 2020 &hellip x", "& \xC2\xA9 2020 &hellip x"},  // without ';' only the oldest names
      {"&unknown; &#; &#xZZ; & &&amp;", "&unknown; &#; &#xZZ; & &&"},
      {"&#0; &#x110000; &#xD800; &#3;&#9;", "\xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD\t"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeEntities(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace postkeep::fetch::html
