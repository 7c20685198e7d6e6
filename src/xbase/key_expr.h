// Index key expressions: a small evaluator for the xBase expressions that
// index tags store as text. Covers field names (C, N, D), STRZERO(field,n),
// DTOS(field), STR(field[,n[,d]]), UPPER(...) and "+" between character parts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "xbase/field.h"

namespace postkeep::xbase {

enum class KeyType { Character, Numeric, Date };

class KeyExpr {
 public:
  // Compiles the expression against a record layout. Throws Error(Usage)
  // for an expression it does not understand, naming it.
  static KeyExpr compile(std::string_view text, const RecordLayout& layout);

  const std::string& text() const;
  KeyType type() const;        // Numeric only for a lone N field; Date for a lone D field
  uint16_t keyLength() const;  // bytes of every key (8 for numeric and date keys)

  // The key bytes for one record buffer (record_length bytes, flag byte first).
  // Numeric and date keys are the sortable 8-byte big-endian double form.
  std::string eval(const uint8_t* record) const;

  // The key bytes for a value given as text in a seek: character keys are
  // taken as they are (a shorter text seeks by leading part); numeric keys
  // convert the number text to the 8-byte form.
  std::string keyFromSeekText(std::string_view text) const;

  KeyExpr(const KeyExpr&);
  KeyExpr& operator=(const KeyExpr&);
  KeyExpr(KeyExpr&&) noexcept;
  KeyExpr& operator=(KeyExpr&&) noexcept;
  ~KeyExpr();

 private:
  KeyExpr();
  struct Node;
  std::shared_ptr<const Node> root_;
  std::string text_;
  KeyType type_ = KeyType::Character;
  uint16_t length_ = 0;
};

// Sortable 8-byte form of a double: big-endian IEEE bits, sign bit flipped for
// positive numbers and every bit inverted for negative ones.
std::string numericKey(double value);
double numericKeyValue(std::string_view key8);

}  // namespace postkeep::xbase
