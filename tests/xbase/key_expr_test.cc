/*
 * Checks that key expressions compiled against a fixed post layout give the expected type, length,
 * text and key bytes when evaluated over raw records. Character keys are compared byte for byte.
 * Numeric and date keys are compared as 8-byte numericKey values, whose byte order must match
 * numeric order, and seek text is turned into key form. Unknown syntax and keys over 240 bytes
 * must be refused with errors.
 */
#include "xbase/key_expr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "cdx_support.h"
#include "xbase/error.h"

namespace postkeep::xbase {
namespace {

// Built once and shared by every test. Field widths matter: STR without a width uses the field's
// own, N(6,0) for TOPICNO and N(8,2) for PRICE.
const RecordLayout& postLayout() {
  static const RecordLayout layout = cdxtest::layoutOf({
      {"TOPICNO", 'N', 6, 0},
      {"TDATE", 'D', 8, 0},
      {"TTIME", 'C', 8, 0},
      {"AUTHOR", 'C', 10, 0},
      {"PRICE", 'N', 8, 2},
      {"BODY", 'M', 10, 0},
  });
  return layout;
}

// Builds one raw record from text values through cdxtest::Records and returns its bytes; PRICE
// stays empty unless given.
std::string record(const std::string& topicno, const std::string& tdate, const std::string& ttime,
                   const std::string& author, const std::string& price = "") {
  cdxtest::Records r{&postLayout(), {}};
  r.add({{"TOPICNO", topicno}, {"TDATE", tdate}, {"TTIME", ttime}, {"AUTHOR", author}, {"PRICE", price}});
  return r.rows[0];
}

std::string eval(const std::string& expr, const std::string& rec) {
  return KeyExpr::compile(expr, postLayout()).eval(reinterpret_cast<const uint8_t*>(rec.data()));
}

struct CharCase {
  const char* expr;
  std::string rec;
  std::string key;
};

TEST(KeyExpr, CharacterKeys) {
  const std::string r42 = record("42", "20240131", "12:30:00", "amy");
  // STRZERO gives asterisks past five digits and spends one place on the sign (-12 gives -0012),
  // and an empty date gives eight blanks. STR rounds 12.25 to 12.3 and -12.25 to -12.3. text()
  // keeps the expression exactly as written, lower case and spaces included.
  const std::vector<CharCase> cases = {
      {"STRZERO(TOPICNO,5)+DTOS(TDATE)+TTIME", r42, "00042" "20240131" "12:30:00"},
      {"strzero( topicno , 5 ) + dtos(tdate) + ttime", r42, "00042" "20240131" "12:30:00"},
      {"STRZERO(TOPICNO,5)", record("123456", "", "", ""), "*****"},
      {"STRZERO(TOPICNO,5)", record("100000", "", "", ""), "*****"},
      {"STRZERO(TOPICNO,5)", record("99999", "", "", ""), "99999"},
      {"STRZERO(TOPICNO,5)", record("-12", "", "", ""), "-0012"},
      {"STRZERO(TOPICNO,5)", record("", "", "", ""), "00000"},
      {"DTOS(TDATE)+TTIME", record("1", "", "00:00:00", ""), "        00:00:00"},
      {"AUTHOR", r42, "amy       "},
      {"UPPER(AUTHOR)", r42, "AMY       "},
      {"UPPER(AUTHOR+TTIME)", r42, "AMY       12:30:00"},
      {"STR(TOPICNO)", r42, "    42"},
      {"STR(TOPICNO,3)", record("123456", "", "", ""), "***"},
      {"STR(PRICE,8,1)", record("1", "", "", "", "12.25"), "    12.3"},
      {"STR(PRICE,8,1)", record("1", "", "", "", "-12.25"), "   -12.3"},
      {"STR(PRICE)", record("1", "", "", "", "0.5"), "    0.50"},
      {"AUTHOR+'|'", r42, "amy       |"},
  };
  for (const CharCase& c : cases) {
    SCOPED_TRACE(c.expr);
    const KeyExpr e = KeyExpr::compile(c.expr, postLayout());
    EXPECT_EQ(e.type(), KeyType::Character);
    EXPECT_EQ(e.keyLength(), c.key.size());
    EXPECT_EQ(e.text(), c.expr);
    EXPECT_EQ(eval(c.expr, c.rec), c.key);
  }
}

TEST(KeyExpr, NumericAndDateKeysAreSortableDoubles) {
  const KeyExpr n = KeyExpr::compile("topicno", postLayout());
  EXPECT_EQ(n.type(), KeyType::Numeric);
  EXPECT_EQ(n.keyLength(), 8);
  EXPECT_EQ(eval("TOPICNO", record("42", "", "", "")), numericKey(42));
  // An empty number, like the empty date below, gives the key of 0.
  EXPECT_EQ(eval("TOPICNO", record("", "", "", "")), numericKey(0));
  EXPECT_EQ(eval("PRICE", record("", "", "", "", "-1.5")), numericKey(-1.5));
  // Seek text for a numeric key is parsed as a number, with a leading blank allowed.
  EXPECT_EQ(n.keyFromSeekText(" 42"), numericKey(42));

  const KeyExpr d = KeyExpr::compile("TDATE", postLayout());
  EXPECT_EQ(d.type(), KeyType::Date);
  EXPECT_EQ(d.keyLength(), 8);
  // Julian day numbers: 1 January 2000 is day 2451545.
  EXPECT_EQ(eval("TDATE", record("", "20000101", "", "")), numericKey(2451545));
  EXPECT_EQ(eval("TDATE", record("", "20240229", "", "")), numericKey(2460370));
  EXPECT_EQ(eval("TDATE", record("", "", "", "")), numericKey(0));
  EXPECT_EQ(d.keyFromSeekText("20000101"), numericKey(2451545));

  // 1.0 is 3F F0 00.. in IEEE; the sign bit flips for positive numbers.
  EXPECT_EQ(numericKey(1.0), std::string("\xBF\xF0\0\0\0\0\0\0", 8));
  EXPECT_EQ(numericKey(0.0), std::string("\x80\0\0\0\0\0\0\0", 8));
  // Negative zero gets the same key as zero.
  EXPECT_EQ(numericKey(-0.0), numericKey(0.0));
  // For negatives every bit is inverted: -1.0 is BF F0 00.. in IEEE, which inverts to 40 0F FF...
  EXPECT_EQ(numericKey(-1.0), std::string("\x40\x0F\xFF\xFF\xFF\xFF\xFF\xFF", 8));
}

TEST(KeyExpr, NumericKeyBytesSortLikeNumbers) {
  // The fixed seed keeps the run repeatable. Every third value is a whole number between -1000 and
  // 1000, so equal values occur among the random ones.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> dist(-1e9, 1e9);
  std::vector<double> values = {0.0, -0.5, 0.5, 1e-300, -1e-300, 1e300, -1e300, 3.0, -3.0};
  for (int i = 0; i < 2000; ++i) values.push_back(i % 3 ? dist(rng) : std::round(dist(rng) / 1e6));
  std::vector<double> by_key = values;
  std::sort(values.begin(), values.end());
  std::sort(by_key.begin(), by_key.end(), [](double a, double b) { return numericKey(a) < numericKey(b); });
  EXPECT_EQ(values, by_key);
  // Each key must also decode back to exactly its value.
  for (double v : values) EXPECT_EQ(numericKeyValue(numericKey(v)), v);
}

TEST(KeyExpr, SeekTextForCharacterKeysIsTakenAsItIs) {
  const KeyExpr e = KeyExpr::compile("STRZERO(TOPICNO,5)+DTOS(TDATE)+TTIME", postLayout());
  EXPECT_EQ(e.keyFromSeekText("00042"), "00042");
  // Text longer than the key is cut to the key's 21 bytes (5 + 8 + 8).
  EXPECT_EQ(e.keyFromSeekText(std::string(30, 'x')), std::string(21, 'x'));
}

TEST(KeyExpr, UnknownSyntaxIsAUsageErrorNamingTheExpression) {
  const std::vector<std::string> bad = {
      "",           "NOFIELD",       "STRZERO(TOPICNO",  "TOPICNO+TTIME", "BODY",         "LEFT(AUTHOR,3)",
      "DTOS(TTIME)", "UPPER(TOPICNO)", "STRZERO(AUTHOR,5)", "AUTHOR AUTHOR", "STR(TOPICNO,0)", "TDATE+TTIME",
      "'open",      "AUTHOR+",       "DTOS(TDATE,1)",    "STRZERO(TOPICNO,300)"};
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    try {
      KeyExpr::compile(text, postLayout());
      ADD_FAILURE() << "compiled";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), Error::Code::Usage);
      // The message must quote the expression in double quotes.
      EXPECT_NE(std::string(e.what()).find("\"" + text + "\""), std::string::npos) << e.what();
    }
  }
}

TEST(KeyExpr, KeysLongerThan240BytesAreRefused) {
  const RecordLayout wide = cdxtest::layoutOf({{"A", 'C', 200, 0}, {"B", 'C', 41, 0}, {"C", 'C', 40, 0}});
  // 200 + 40 is exactly 240 bytes and compiles; 200 + 41 is one byte over.
  EXPECT_EQ(KeyExpr::compile("A+C", wide).keyLength(), 240);
  EXPECT_THROW(KeyExpr::compile("A+B", wide), Error);
}

}  // namespace
}  // namespace postkeep::xbase
