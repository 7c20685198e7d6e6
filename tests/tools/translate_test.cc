/*
 * Tests the translation call at two levels: its pure helpers (form encoding of the text, joining
 * the reply's segments, the error box text), and whole round trips through the libcurl binding
 * against a FakeService, checking the request that arrived and the result or box. The last cases
 * swap in a scripted request object to reach failures the real transfer cannot produce.
 * ServiceTest restores the configuration after every test, so the time-outs and base URLs set here
 * do not leak.
 */
#include "tools/translate.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "../fetch/download_support.h"
#include "service_support.h"

namespace postkeep::tools {
namespace {

using test::FakeReply;
using test::FakeService;
using TranslateTest = test::ServiceTest;

// Only letters, digits and ". , / ; _" pass unchanged and a blank becomes "+"; every other byte,
// each byte of a UTF-8 character and NUL included, becomes "%" and two upper-case hex digits.
TEST(TranslateText, UrlEncodingKeepsOnlyItsOwnCharacters) {
  struct Case {
    std::string text, encoded;
  } cases[] = {
      {"AZaz09.,/;_", "AZaz09.,/;_"},
      {"a b", "a+b"},
      {"Tom & Jerry", "Tom+%26+Jerry"},
      {"-~+=?#%:!*'()\"", "%2D%7E%2B%3D%3F%23%25%3A%21%2A%27%28%29%22"},
      {"Grüße\r\n\t", "Gr%C3%BC%C3%9Fe%0D%0A%09"},
      {"€", "%E2%82%AC"},
      {std::string("a\0b", 3), "a%00b"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(urlEncodeText(c.text), c.encoded) << c.text;
}

// The translation joins the first element of each entry in the reply's first list, skipping
// entries whose first element is no string; a reply that does not parse as such a list gives "".
TEST(TranslateText, TranslationIsTheFirstPieceOfEverySegment) {
  struct Case {
    const char* name;
    std::string reply, translation;
  } cases[] = {
      {"segments", R"([[["Hallo ","Hello ",null,null,10],["Welt","world",null,null,10]],null,"en"])", "Hallo Welt"},
      {"escapes and non-ASCII", R"([[["Gr\u00fc\u00dfe & \"Küsse\"\n","x"]]])", "Grüße & \"Küsse\"\n"},
      {"pieces that are no text", R"([[["a"],[null,"b"],[7],["c",1],[]]])", "ac"},
      {"segments not first", R"([null,[["a"]]])", ""},
      {"segment list is an object", R"([{"0":["a"]}])", ""},
      {"reply is an object", R"({"sentences":[{"trans":"a"}]})", ""},
      {"empty list", "[]", ""},
      {"web page", "<html><body>Service unavailable</body></html>", ""},
      {"cut short", R"([[["Hallo","Hello"],["We)", ""},
      {"trailing rubbish", R"([[["Hallo"]]] x)", ""},
      {"ill-formed UTF-8", "[[[\"Gr\xC3\x28\xFF\"]]]", ""},
      {"empty reply", "", ""},
      {"deeply nested", std::string(200000, '[') + std::string(200000, ']'), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(joinTranslation(c.reply), c.translation) << c.name;
}

// The code is right-aligned in ten columns; 12345678901 has eleven digits, so it overflows the
// width and also needs more than 32 bits.
TEST(TranslateText, ErrorTextRightAlignsTheCodeInTenColumns) {
  EXPECT_EQ(translateErrorText("None descripion", 404), " Error None descripion (        404 )");
  EXPECT_EQ(translateErrorText("None descripion", -1), " Error None descripion (         -1 )");
  EXPECT_EQ(translateErrorText("x", 12345678901), " Error x ( 12345678901 )");
}

TEST_F(TranslateTest, RoundTripWithNonAsciiTextAndAmpersand) {
  FakeService service;
  service.answer({200, R"([[["Greetings & kisses, ","Grüße & Küsse, ",null,null,3],["Anna   ","Anna   "]],null,"de"])"});
  // The base without its closing slash still gets exactly one "/" before "translate_a", as the
  // expected target shows.
  core::appConfig().TranslateBase = service.url("/gtx");  // a base URL without its closing slash

  TranslateResult r = TRANSLATEBYGOOGLE("Grüße & Küsse, Anna", "EN");

  EXPECT_EQ(r.end, CallEnd::Done);
  // The second piece is "Anna   " yet the expected text ends in "Anna", so the trailing blanks of
  // the joined translation are not kept.
  EXPECT_EQ(r.text, "Greetings & kisses, Anna");
  auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/gtx/translate_a/single?client=gtx&sl=auto&tl=EN&dt=t");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
  // The comma stays unencoded, while "&" and the non-ASCII letters are escaped.
  EXPECT_EQ(requests[0].body, "q=Gr%C3%BC%C3%9Fe+%26+K%C3%BCsse,+Anna");
}

TEST_F(TranslateTest, EmptyTextSendsAnEmptyQuery) {
  FakeService service;
  service.answer({200, "[]"});
  core::appConfig().TranslateBase = service.url("/");
  TranslateResult r = TRANSLATEBYGOOGLE("");
  EXPECT_EQ(r.end, CallEnd::Done);
  EXPECT_EQ(r.text, "");
  ASSERT_EQ(service.requests().size(), 1u);
  EXPECT_EQ(service.requests()[0].target, "/translate_a/single?client=gtx&sl=auto&tl=DE&dt=t");
  EXPECT_EQ(service.requests()[0].body, "q=");
}

// A 20 KB post travels whole in the request body and comes back whole, in
// many segments.
TEST_F(TranslateTest, LongPostTranslatesWhole) {
  std::string post;
  // Each line holds "%", "&", "?" and non-ASCII letters, so the encoding is exercised all through
  // the roughly 20 KiB body.
  for (int line = 0; post.size() < 20 * 1024; ++line)
    post += "Zeile " + std::to_string(line) + ": Grüße & Küsse, 100 % sicher?\n";
  FakeService service;
  service.setHandler([](const test::ReceivedRequest& request) {
    // Echoes every line as one segment, each marked as translated.
    std::string text = test::formDecode(request.body.substr(2));
    nlohmann::json segments = nlohmann::json::array();
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      // Each segment keeps its closing newline; a last line without one runs to the end of the
      // text.
      end = end == std::string::npos ? text.size() : end + 1;
      segments.push_back({"T:" + text.substr(start, end - start), text.substr(start, end - start)});
      start = end;
    }
    return FakeReply{200, nlohmann::json::array({segments, nullptr, "de"}).dump()};
  });
  core::appConfig().TranslateBase = service.url("/");

  TranslateResult r = TRANSLATEBYGOOGLE(post, "EN");

  ASSERT_EQ(r.end, CallEnd::Done) << r.box.text;
  std::string expected;
  for (size_t start = 0; start < post.size();) {
    // Every line of post ends in "\n", so find never returns npos here.
    size_t end = post.find('\n', start) + 1;
    expected += "T:" + post.substr(start, end - start);
    start = end;
  }
  EXPECT_EQ(r.text, expected);
  auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/translate_a/single?client=gtx&sl=auto&tl=EN&dt=t");
  EXPECT_EQ(requests[0].body, "q=" + urlEncodeText(post));
  // The server only ever sends a final reply, so the 20 KiB body must go out without an Expect
  // header.
  EXPECT_EQ(requests[0].header("Expect"), "");
}

TEST_F(TranslateTest, ReplyThatIsNoJsonGivesAnEmptyTranslationWithoutBox) {
  FakeService service;
  service.answer({200, "<html><body>We're sorry...</body></html>", "text/html"});
  core::appConfig().TranslateBase = service.url("/");
  TranslateResult r = TRANSLATEBYGOOGLE("Hallo");
  EXPECT_EQ(r.end, CallEnd::Done);
  // A 200 reply that is no JSON counts as done with an empty translation, the same as
  // joinTranslation on a web page.
  EXPECT_EQ(r.text, "");
}

// Failures of the service or the transfer: an information box with an empty
// title; the window keeps its text.
TEST_F(TranslateTest, ServiceFailuresGiveTheErrorBox) {
  struct Case {
    const char* name;
    FakeReply reply;
    bool stopped;  // the service is down
    long code;
    std::string text_start;
  } cases[] = {
      {"404", {404, "<html>Not Found</html>", "text/html"}, false, 404, " Error None descripion (        404 )"},
      {"500", {500, "oops", "text/plain"}, false, 500, " Error None descripion (        500 )"},
      {"50 MB announced", test::fillerReply(50u << 20), false, CURLE_FILESIZE_EXCEEDED,
       " Error reply larger than 4194304 bytes (         63 )"},
      {"50 MB unannounced", test::fillerReply(50u << 20, false), false, CURLE_WRITE_ERROR,
       " Error reply larger than 4194304 bytes (         23 )"},
      {"stalled", test::stalledReply(), false, CURLE_OPERATION_TIMEDOUT, " Error Timeout was reached"},
      {"down", {}, true, CURLE_COULDNT_CONNECT, " Error Couldn't connect to server"},
  };
  // One second keeps the stalled case short.
  core::appConfig().RequestTimeout = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService service;
    service.answer(c.reply);
    core::appConfig().TranslateBase = service.url("/");
    // The URL is taken before stopping, so the request goes to a known port that now refuses it.
    if (c.stopped) service.stop();
    TranslateResult r = TRANSLATEBYGOOGLE("Hallo");
    EXPECT_EQ(r.end, CallEnd::Failed);
    EXPECT_EQ(r.code, c.code);
    // rfind with position 0 only matches at the start, so this checks the box text's beginning;
    // the next line checks all of it.
    EXPECT_EQ(r.box.text.rfind(c.text_start, 0), 0u) << r.box.text;
    EXPECT_EQ(r.box.text, translateErrorText(r.description, r.code));
    EXPECT_EQ(r.box.title, "");
    EXPECT_EQ(r.box.icon, core::MsgIcon::Info);
  }
}

// Failures of the request object itself, with a scripted binding.
TEST_F(TranslateTest, RequestObjectFailuresGiveTheErrorBox) {
  fetch::testing::Script never_opens, incomplete, binding_error;
  never_opens.neverOpens = true;
  incomplete.stateAfterSend = 1;
  binding_error.fail = true;
  binding_error.description = "Fehler";
  binding_error.code = 1234;
  struct Case {
    const char* name;
    fetch::testing::Script script;
    std::string text;
    // Only the request that never opens has to wait, and that wait runs the event pump at least
    // six times.
    int min_pumps;  // the wait for the request to open lets events run
  } cases[] = {
      {"never opens", never_opens, " Error None descripion (         -1 )", 6},
      {"reply not complete", incomplete, " Error None descripion (         -1 )", 0},
      {"binding error", binding_error, " Error Fehler (       1234 )", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fetch::testing::ScriptedHttp http(c.script);
    ui_.pumps = 0;
    TranslateResult r = TRANSLATEBYGOOGLE("Hallo");
    EXPECT_EQ(r.end, CallEnd::Failed);
    EXPECT_EQ(r.box.text, c.text);
    EXPECT_EQ(r.box.title, "");
    EXPECT_GE(ui_.pumps, c.min_pumps);
    // Each case creates exactly one request object, with this class name.
    EXPECT_EQ(http.progids, std::vector<std::string>{"MSXML2.ServerXMLHTTP"});
  }
}

TEST_F(TranslateTest, WithoutRequestObjectTheStopBox) {
  // Without a request factory the call fails at once with a stop box instead of the information
  // box.
  fetch::setHttpFactory(nullptr);
  TranslateResult r = TRANSLATEBYGOOGLE("Hallo");
  EXPECT_EQ(r.end, CallEnd::Failed);
  EXPECT_EQ(r.box.text, "Microsoft XML Core Services (MSXML) 6.0 is not installed.");
  EXPECT_EQ(r.box.icon, core::MsgIcon::Stop);
}

}  // namespace
}  // namespace postkeep::tools
