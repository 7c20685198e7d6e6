// The default sign replacement pairs of a new HTMLSIGN.DBF.
#include "core/schemas.h"

namespace postkeep::core {

// Builds the list anew on each call, as sign and replacement pairs in the numbered order 1 to 115.
// Most replacements are empty. Sign 5 is the four characters backslash r backslash n, and its
// replacement is the literal text "CHR(13)+CHR(10)", while 45 gives a real CR LF. Sign 33 ends
// with a blank. Some signs occur more than once (23, 52 and 59; 26 and 55; 27 and 56), and all are
// kept.
std::vector<SignPair> GETHTMLSIGN() {
  // Written as they are, signs case-sensitive. Some signs of older pages carry
  // backslashes where the page has double quotes (6, 8, 11), one has its ">"
  // inside the quotes (38); they stay in exactly this form.
  return {
      {"<a href=", ""},                                        // 1
      {"class=\"postlink\">", ""},                             // 2
      {"</a>", ""},                                            // 3
      {"<br>", ""},                                            // 4
      {"\\r\\n", "CHR(13)+CHR(10)"},                           // 5
      {"<div class=\\content\\>", ""},                         // 6
      {"<span style=\"text-decoration:underline\">", ""},      // 7
      {"<span style=\\text-decoration:underline\\>", ""},      // 8
      {"</span>", ""},                                         // 9
      {"<strong class=\"text-strong\">", ""},                  // 10
      {"<strong class=\\text-strong\\>", ""},                  // 11
      {"</strong>", ""},                                       // 12
      {"<cite>", ""},                                          // 13
      {"</cite>", ""},                                         // 14
      {"<div>", ""},                                           // 15
      {"</div>", ""},                                          // 16
      {"&gt;", ""},                                            // 17
      {"&lt;", ""},                                            // 18
      {"width=\"15\"", ""},                                    // 19
      {"height=\"17\"", ""},                                   // 20
      {"./images/smilies/icon_e_wink.gif\"", ""},              // 21
      {"./images/smilies/icon_e_smile.gif\"", ""},             // 22
      {"./images/smilies/icon_question.gif\"", ""},            // 23
      {"./images/smilies/icon_e_biggrin.gif\"", ""},           // 24
      {"./images/smilies/icon_e_sad.gif\"", ""},               // 25
      {"./images/smilies/icon_eek.gif\"", ""},                 // 26
      {"./images/smilies/icon_mrgreen.gif\"", ""},             // 27
      {"<img class=\"smilies\" src=\"", ""},                   // 28
      {"class=\"postimage\"", ""},                             // 29
      {"alt=\"Image\">", ""},                                  // 30
      {"alt=\";)\"", ";)"},                                    // 31
      {"alt=\":mrgreen:\"", ":mrgreen:"},                      // 32
      {"alt=\":)\" ", ":)"},                                   // 33
      {"alt=\":?:\"", ":?:"},                                  // 34
      {"alt=\":D\"", ":D"},                                    // 35
      {"alt=\":(\"", ":("},                                    // 36
      {"alt=\":shock:\"", ":shock:"},                          // 37
      {"title=\"Wink>\"", ""},                                 // 38
      {"title=\"Mr. Green\">", ""},                            // 39
      {"title=\"Smile\">", ""},                                // 40
      {"title=\"Question\">", ""},                             // 41
      {"title=\"Very Happy\">", ""},                           // 42
      {"title=\"Sad\">", ""},                                  // 43
      {"title=\"Shocked\">", ""},                              // 44
      {"<br />", "\r\n"},                                      // 45
      {"< />", ""},                                            // 46
      {" />", ""},                                             // 47
      {"&#123;", "{"},                                         // 48
      {"&#125;", "}"},                                         // 49
      {"./images/smilies/icon_wink.gif\"", ""},                // 50
      {"./images/smilies/icon_smile.gif\"", ""},               // 51
      {"./images/smilies/icon_question.gif\"", ""},            // 52
      {"./images/smilies/icon_biggrin.gif\"", ""},             // 53
      {"./images/smilies/icon_sad.gif\"", ""},                 // 54
      {"./images/smilies/icon_eek.gif\"", ""},                 // 55
      {"./images/smilies/icon_mrgreen.gif\"", ""},             // 56
      {"./images/smilies/icon_lol.gif\"", ""},                 // 57
      {"./images/smilies/icon_mad.gif\"", ""},                 // 58
      {"./images/smilies/icon_question.gif\"", ""},            // 59
      {"<img src=\"", ""},                                     // 60
      {"title=\"Wink\"", ""},                                  // 61
      {"title=\"Smile\"", ""},                                 // 62
      {"title=\"Question\"", ""},                              // 63
      {"title=\"Very Happy\"", ""},                            // 64
      {"title=\"Sad\"", ""},                                   // 65
      {"title=\"Shocked\"", ""},                               // 66
      {"title=\"Mr. Green\"", ""},                             // 67
      {"title=\"Laughing\"", ""},                              // 68
      {"alt=\":lol:\"", ":lol:"},                              // 69
      {"alt=\":x\"", ":x"},                                    // 70
      {"<!-- w -->", ""},                                      // 71
      {"<!-- m -->", ""},                                      // 72
      {"<!-- e -->", ""},                                      // 73
      {"<a class=\"postlink\" href=", ""},                     // 74
      {"<dl class=\"codebox\">", ""},                          // 75
      {"<code>", ""},                                          // 76
      {"</code>", ""},                                         // 77
      {"<dt>Code:", ""},                                       // 78
      {"\"#\"", ""},                                           // 79
      {"onclick=\"selectCode(this);", ""},                     // 80
      {"return false;", ""},                                   // 81
      {"\">Select all", ""},                                   // 82
      {"onclick=\"expandCode(this);", ""},                     // 83
      {"\">Expand view", ""},                                  // 84
      {"</dt>", ""},                                           // 85
      {"<dd>", ""},                                            // 86
      {"</dd>", ""},                                           // 87
      {"</dl>", ""},                                           // 88
      {"alt=\"Image\"", ""},                                   // 89
      {"<span style=\"font-weight: bold\">", ""},              // 90
      {"<div class=\"codebox\">", ""},                         // 91
      {"<p>Code:   \">", ""},                                  // 92
      {"Alles ausw\xC3\xA4hlen", ""},                          // 93: German "select all", in UTF-8 like the pages
      {"</p>", ""},                                            // 94
      {"<pre>", ""},                                           // 95
      {"</pre>", ""},                                          // 96
      {"<div class=\"content\">", ""},                         // 97
      {"<span style=\"color:", ""},                            // 98
      {"#0000FF", ""},                                         // 99
      {"#BF0040", ""},                                         // 100
      {"#00C800", ""},                                         // 101
      {"#000000", ""},                                         // 102
      {"#B900B9", ""},                                         // 103
      {"#ff0000", ""},                                         // 104
      {"#0000ff", ""},                                         // 105
      {"#00D7D7", ""},                                         // 106
      {";\">", ""},                                            // 107
      {"&#40;", "("},                                          // 108
      {"&#41;", ")"},                                          // 109
      {"&#91;", "["},                                          // 110
      {"&#93;", "]"},                                          // 111
      {"&amp;", "&"},                                          // 112
      {"&nbsp;", " "},                                         // 113
      {"\xC3\xBF", " "},                                       // 114
      {"&quot;", "\""},                                        // 115
  };
}

}  // namespace postkeep::core
