// Pages in the character set they declare, read as UTF-8.
#include "fetch/page_charset.h"

#include <gtest/gtest.h>

namespace postkeep::fetch {
namespace {

TEST(PageCharset, TheDeclarationIsFoundWhereverPagesPutIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"<html><head><meta charset=\"UTF-8\"></head>", "utf-8"},
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">", "iso-8859-1"},
      {"<META HTTP-EQUIV=Content-Type CONTENT='text/html; charset=Windows-1251'>", "windows-1251"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><html>", "iso-8859-15"},
      {"\xEF\xBB\xBF<html><meta charset=\"iso-8859-1\">", "utf-8"},  // the byte-order mark wins
      {"<meta name=\"description\" content=\"x\"><meta charset=koi8-r>", "koi8-r"},
      {"<html><head><title>x</title></head>", ""},
  };
  for (const auto& [page, charset] : cases) EXPECT_EQ(declaredCharset(page), charset) << page;
  // Only the head's first kilobyte counts, as in browsers.
  EXPECT_EQ(declaredCharset(std::string(2000, ' ') + "<meta charset=\"iso-8859-1\">"), "");
}

TEST(PageCharset, PagesAreConvertedFromTheirDeclaredSet) {
  struct Case {
    std::string page;
    bool converted;
    std::string text;  // the part after the head, in UTF-8
  } cases[] = {
      // phpBB 2's western boards: ISO-8859-1, read as browsers read it (1252).
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">Caf\xE9 \x80 \x93", true,
       "Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9C"},
      {"<meta charset=\"windows-1251\">\xCF\xF0\xE8\xE2\xE5\xF2", true,
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"<meta charset=\"iso-8859-2\">Zaj\xEA\xE6", true, "Zaj\xC4\x99\xC4\x87"},
      {"<meta charset=\"gb2312\">\xD6\xD0\xCE\xC4", true, "\xE4\xB8\xAD\xE6\x96\x87"},
      // Nothing to do: UTF-8, plain ASCII under a Latin label, no declaration.
      {"<meta charset=\"utf-8\">Caf\xC3\xA9", false, ""},
      {"<meta charset=\"iso-8859-1\">plain", false, ""},
      {"<p>Caf\xC3\xA9", false, ""},
      // A set the system does not know: a page that is no UTF-8 is read as 1252.
      {"<meta charset=\"x-no-such-set\">Caf\xE9", true, "Caf\xC3\xA9"},
      {"<meta charset=\"x-no-such-set\">Caf\xC3\xA9", false, ""},
  };
  for (const auto& c : cases) {
    std::string out;
    std::string declared;
    ASSERT_EQ(toUtf8(c.page, out, &declared), c.converted) << c.page;
    EXPECT_EQ(declared, declaredCharset(c.page));
    if (c.converted) {
      EXPECT_EQ(out.substr(out.find('>') + 1), c.text) << c.page;
    }
  }
}

TEST(PageCharset, BytesOutsideTheSetBecomeReplacementCharacters) {
  std::string out;
  // 0xFF is no lead byte of GB2312.
  ASSERT_TRUE(
      toUtf8("<meta charset=\"gb2312\">a\xFF"
             "b",
             out));
  EXPECT_EQ(out.substr(out.find('>') + 1),
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
}  // namespace postkeep::fetch
