// The sign replacement list: pairs (sign, replacement) that turn what is left
// of a post body's HTML into readable text, applied pair by pair, each pair to
// the result of the one before.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"

namespace postkeep::fetch {

// A sign list prepared for fast use. Applying it gives exactly what applying
// every pair in list order with a plain replace-all gives (signs and
// replacements without their trailing blanks; a sign of blanks only changes
// nothing), but one scan of the body finds which signs occur at all and only
// those pairs are applied; where a replacement changes the text, the
// neighbourhood of the change is scanned again for signs it may have formed.
class SignList {
 public:
  explicit SignList(const std::vector<core::SignPair>& pairs);
  ~SignList();
  SignList(SignList&&) noexcept;
  SignList& operator=(SignList&&) noexcept;

  void apply(std::string& body) const;

  // The list it was built from (as given, padding included).
  const std::vector<core::SignPair>& source() const { return source_; }

 private:
  struct Automaton;
  std::vector<core::SignPair> source_;
  std::unique_ptr<Automaton> automaton_;
};

// The prepared form of `pairs`, rebuilt only when the list changed since the
// last call (the parser calls it once per page with AHTMLSIGN).
const SignList& preparedSignList(const std::vector<core::SignPair>& pairs);

// Applies the pairs to the body, in list order (the sign application of the
// page parser and the body cleaning).
void applySignList(std::string& body, const std::vector<core::SignPair>& pairs);

}  // namespace postkeep::fetch
