/*
 * Turns an HTML page into a flat array of nodes in document order in one forward scan. memchr
 * finds each '<', and markup() decides whether it starts a comment, an end tag or a start tag, or
 * is plain text; the bytes in between become text nodes. Start tags parse their attributes, apply
 * the implicit-close rules of kFlags and implicitCloses, and are pushed on the open_ stack. End
 * tags and the page end pop that stack, and finish() fixes offsets and subtree ends. Tree reads
 * everything back as views into the page.
 */
#include "fetch/html_tree.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

namespace postkeep::fetch::html {
namespace {

// Pairs a lower-case tag name with its Tag; tagOfKey builds its lookup table from kTags.
struct NamedTag {
  std::string_view name;
  Tag tag;
};

// Sorted by name for the binary search.
constexpr NamedTag kTags[] = {
    {"a", Tag::A},
    {"abbr", Tag::Abbr},
    {"area", Tag::Area},
    {"article", Tag::Article},
    {"aside", Tag::Aside},
    {"b", Tag::B},
    {"base", Tag::Base},
    {"blockquote", Tag::Blockquote},
    {"body", Tag::Body},
    {"br", Tag::Br},
    {"button", Tag::Button},
    {"caption", Tag::Caption},
    {"center", Tag::Center},
    {"cite", Tag::Cite},
    {"code", Tag::Code},
    {"col", Tag::Col},
    {"dd", Tag::Dd},
    {"details", Tag::Details},
    {"dir", Tag::Dir},
    {"div", Tag::Div},
    {"dl", Tag::Dl},
    {"dt", Tag::Dt},
    {"em", Tag::Em},
    {"embed", Tag::Embed},
    {"fieldset", Tag::Fieldset},
    {"figure", Tag::Figure},
    {"footer", Tag::Footer},
    {"form", Tag::Form},
    {"h1", Tag::H1},
    {"h2", Tag::H2},
    {"h3", Tag::H3},
    {"h4", Tag::H4},
    {"h5", Tag::H5},
    {"h6", Tag::H6},
    {"head", Tag::Head},
    {"header", Tag::Header},
    {"hr", Tag::Hr},
    {"html", Tag::Html},
    {"i", Tag::I},
    {"iframe", Tag::Iframe},
    {"img", Tag::Img},
    {"input", Tag::Input},
    {"li", Tag::Li},
    {"link", Tag::Link},
    {"main", Tag::Main},
    {"math", Tag::Math},
    {"menu", Tag::Menu},
    {"meta", Tag::Meta},
    {"nav", Tag::Nav},
    {"noembed", Tag::Noembed},
    {"noframes", Tag::Noframes},
    {"ol", Tag::Ol},
    {"option", Tag::Option},
    {"p", Tag::P},
    {"param", Tag::Param},
    {"plaintext", Tag::Plaintext},
    {"pre", Tag::Pre},
    {"s", Tag::S},
    {"script", Tag::Script},
    {"section", Tag::Section},
    {"select", Tag::Select},
    {"small", Tag::Small},
    {"source", Tag::Source},
    {"span", Tag::Span},
    {"strong", Tag::Strong},
    {"style", Tag::Style},
    {"summary", Tag::Summary},
    {"svg", Tag::Svg},
    {"table", Tag::Table},
    {"tbody", Tag::Tbody},
    {"td", Tag::Td},
    {"template", Tag::Template},
    {"textarea", Tag::Textarea},
    {"tfoot", Tag::Tfoot},
    {"th", Tag::Th},
    {"thead", Tag::Thead},
    {"time", Tag::Time},
    {"title", Tag::Title},
    {"tr", Tag::Tr},
    {"track", Tag::Track},
    {"u", Tag::U},
    {"ul", Tag::Ul},
    {"wbr", Tag::Wbr},
    {"xmp", Tag::Xmp},
};

// Relies on Xmp being the last enumerator of Tag; the flag and open-count arrays are sized by it.
constexpr size_t kTagCount = static_cast<size_t>(Tag::Xmp) + 1;

// Byte classes of the tag scanner.
enum : uint8_t { kSpaceByte = 1, kSlashByte = 2, kGtByte = 4, kEqByte = 8, kAlphaByte = 16 };
// Bytes not listed get class 0, so digits, quotes and every byte above 127 fall in no class.
constexpr std::array<uint8_t, 256> kBytes = [] {
  std::array<uint8_t, 256> t{};
  for (char c : {' ', '\t', '\n', '\r', '\f'}) t[static_cast<unsigned char>(c)] = kSpaceByte;
  t['/'] = kSlashByte;
  t['>'] = kGtByte;
  t['='] = kEqByte;
  // c - 32 is the matching upper-case letter, so both cases count as letters.
  for (int c = 'a'; c <= 'z'; ++c) t[c] = t[c - 32] = kAlphaByte;
  return t;
}();
// The cast keeps bytes above 127 from indexing below the table.
uint8_t byteClass(char c) { return kBytes[static_cast<unsigned char>(c)]; }

// ASCII only: bytes outside A to Z come back unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
bool isSpace(char c) { return byteClass(c) & kSpaceByte; }
bool isAlpha(char c) { return byteClass(c) & kAlphaByte; }

// Lengths are compared first, so names of unequal length are turned away without comparing a byte.
inline bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// What the builder and the readers need to know of an element, as bits.
enum : uint16_t {
  kVoid = 1,         // no content: br, img ...
  kPhrasing = 2,     // inline: closing a paragraph, item or term looks through it
  kClosesP = 4,      // its start tag closes an open paragraph
  kBlock = 8,        // begins a new block of text on the screen
  kRawText = 16,     // text up to its end tag: script, style, title ...
  kTableScope = 32,  // an end tag of another element does not reach past it
  kTablePart = 64,   // table, row group, row, cell
};

// A tag may carry several bits; Other is phrasing, so unknown elements never stop a paragraph or
// list item from being closed through them.
constexpr std::array<uint16_t, kTagCount> kFlags = [] {
  std::array<uint16_t, kTagCount> f{};
  auto set = [&f](uint16_t flag, std::initializer_list<Tag> tags) {
    for (Tag t : tags) f[static_cast<size_t>(t)] |= flag;
  };
  set(kVoid, {Tag::Area, Tag::Base, Tag::Br, Tag::Col, Tag::Embed, Tag::Hr, Tag::Img, Tag::Input, Tag::Link, Tag::Meta,
              Tag::Param, Tag::Source, Tag::Track, Tag::Wbr});
  set(kPhrasing, {Tag::Other, Tag::A, Tag::Abbr, Tag::B, Tag::Cite, Tag::Code, Tag::Em, Tag::I, Tag::S, Tag::Small,
                  Tag::Span, Tag::Strong, Tag::Time, Tag::U});
  set(kClosesP | kBlock,
      {Tag::Article, Tag::Aside,    Tag::Blockquote, Tag::Center, Tag::Details, Tag::Dir,       Tag::Div,
       Tag::Dl,      Tag::Fieldset, Tag::Figure,     Tag::Footer, Tag::Form,    Tag::H1,        Tag::H2,
       Tag::H3,      Tag::H4,       Tag::H5,         Tag::H6,     Tag::Header,  Tag::Hr,        Tag::Main,
       Tag::Menu,    Tag::Nav,      Tag::Ol,         Tag::P,      Tag::Pre,     Tag::Section,   Tag::Summary,
       Tag::Table,   Tag::Ul,       Tag::Li,         Tag::Dd,     Tag::Dt,      Tag::Plaintext, Tag::Xmp});
  set(kBlock, {Tag::Tr, Tag::Td, Tag::Th, Tag::Tbody, Tag::Thead, Tag::Tfoot, Tag::Caption, Tag::Body, Tag::Html,
               Tag::Option, Tag::Select});
  // Template contents are inert in browsers: here they are text.
  set(kRawText, {Tag::Script, Tag::Style, Tag::Xmp, Tag::Iframe, Tag::Noembed, Tag::Noframes, Tag::Textarea, Tag::Title,
                 Tag::Plaintext, Tag::Template});
  set(kTableScope, {Tag::Td, Tag::Th, Tag::Table, Tag::Caption});
  set(kTablePart, {Tag::Table, Tag::Tbody, Tag::Thead, Tag::Tfoot, Tag::Tr, Tag::Td, Tag::Th, Tag::Caption});
  return f;
}();

bool has(Tag t, uint16_t flag) { return kFlags[static_cast<size_t>(t)] & flag; }
bool isPhrasing(Tag t) { return has(t, kPhrasing); }
bool closesParagraph(Tag t) { return has(t, kClosesP); }
bool isTableScope(Tag t) { return has(t, kTableScope); }
bool isTablePart(Tag t) { return has(t, kTablePart); }
bool isRawText(Tag t) { return has(t, kRawText); }

}  // namespace

// The tag of a name packed as by packName (eight letters at most).
Tag tagOfKey(uint64_t key);

namespace {

// Implicit closes and end tags look this far down the open elements at most,
// so that hostile nesting costs no more than linear time.
constexpr size_t kImplicitDepth = 64;
constexpr size_t kEndTagDepth = 256;

// Case-insensitive hash of a tag name; it keys others_, so <Foo> and <foo> count as the same open
// element.
uint64_t nameHash(std::string_view name) {
  uint64_t h = 1469598103934665603ULL;
  for (char c : name) h = (h ^ static_cast<unsigned char>(lower(c))) * 1099511628211ULL;
  return h;
}

// Lives for one Tree construction only: it appends to the tree's node, attribute and named vectors
// through references, and keeps the open-element stack and counts itself.
class Builder {
 public:
  Builder(std::string_view page, std::vector<Node>& nodes, std::vector<Attr>& attrs, std::vector<uint32_t>& named,
          std::span<const std::string_view> indexed)
      : page_(page), nodes_(nodes), attrs_(attrs), named_(named) {
    // Only 32 words are indexed because each needs its own bit of the 32-bit classBits; later ones
    // are ignored.
    indexed = indexed.subspan(0, std::min<size_t>(indexed.size(), 32));
    for (size_t k = 0; k < indexed.size(); ++k) {
      // Linear probing; at most 32 words in 64 slots leaves a free slot, so the loop ends. A
      // duplicate word takes a second slot, but lookups stop at the first, so only its earlier bit
      // is ever set.
      size_t at = wordHash(indexed[k]) % kWordSlots;
      while (!words_[at].word.empty()) at = (at + 1) % kWordSlots;
      words_[at] = {indexed[k], 1u << k};
      // Words of 64 bytes or more get no length or first-byte bit, so classBits never matches
      // them.
      if (!indexed[k].empty() && indexed[k].size() < 64) {
        lengths_ |= uint64_t{1} << indexed[k].size();
        const auto first = static_cast<unsigned char>(indexed[k][0]);
        // first >> 6 picks one of four 64-bit words and first & 63 picks the bit, covering all 256
        // byte values.
        firsts_[first >> 6] |= uint64_t{1} << (first & 63);
      }
    }
    any_ = !indexed.empty();
  }

  // Text runs from textStart, which moves only past real markup, so a '<' that starts nothing
  // stays inside the surrounding text node.
  void run() {
    const char* base = page_.data();
    const size_t n = page_.size();
    // Capacity guesses only; the vectors still grow past them.
    nodes_.reserve(n / 12 + 16);
    attrs_.reserve(n / 20 + 16);
    size_t pos = 0;
    size_t textStart = 0;
    while (pos < n) {
      const void* hit = std::memchr(base + pos, '<', n - pos);
      if (hit == nullptr) break;
      const size_t lt = static_cast<size_t>(static_cast<const char*>(hit) - base);
      const size_t next = markup(lt, textStart);
      if (next == lt) {  // a '<' that starts nothing: text
        pos = lt + 1;
        continue;
      }
      textStart = pos = next;
    }
    // Trailing text comes first; then every element still open ends at the page end, with innerEnd
    // and end both n.
    addText(textStart, n);
    while (!open_.empty()) closeTop(static_cast<uint32_t>(n), static_cast<uint32_t>(n));
  }

 private:
  // Reads the markup at `lt`; returns where the text goes on, or `lt` when
  // the '<' is plain text. Text before `lt` (from `textStart`) is added first.
  size_t markup(size_t lt, size_t textStart) {
    const size_t n = page_.size();
    if (lt + 1 >= n) return lt;
    const char c = page_[lt + 1];
    if (c == '!') {
      addText(textStart, lt);
      // An unterminated comment, CDATA section or declaration swallows the rest of the page,
      // because skipPast then answers the page size.
      if (page_.compare(lt, 4, "<!--") == 0) return skipPast(lt + 4, "-->");
      if (page_.compare(lt, 9, "<![CDATA[") == 0) return skipPast(lt + 9, "]]>");
      return skipPast(lt + 2, ">");
    }
    if (c == '?') {
      addText(textStart, lt);
      return skipPast(lt + 2, ">");
    }
    if (c == '/') {
      // '</' not followed by a letter: '</>' is dropped as three bytes, and anything else is text.
      if (lt + 2 >= n || !isAlpha(page_[lt + 2])) {
        if (lt + 2 < n && page_[lt + 2] == '>') {
          addText(textStart, lt);
          return lt + 3;
        }
        return lt;
      }
      addText(textStart, lt);
      return endTag(lt);
    }
    if (!isAlpha(c)) return lt;
    addText(textStart, lt);
    return startTag(lt);
  }

  size_t skipPast(size_t from, std::string_view what) {
    const size_t at = page_.find(what, from);
    return at == std::string_view::npos ? page_.size() : at + what.size();
  }

  // Empty or inverted ranges add nothing, so callers may pass the same position twice.
  void addText(size_t from, size_t to) {
    if (to <= from) return;
    Node node;
    node.begin = node.innerBegin = static_cast<uint32_t>(from);
    node.end = node.innerEnd = static_cast<uint32_t>(to);
    node.text = true;
    node.parent = open_.empty() ? Node::kNone : open_.back();
    // A text node has no children, so its subtree ends at its own index plus one.
    node.last = static_cast<uint32_t>(nodes_.size() + 1);
    nodes_.push_back(node);
  }

  // The end of the tag name at `from`, and the tag it names.
  size_t nameEnd(size_t from, Tag& tag) const {
    size_t i = from;
    uint64_t key = 0;
    const size_t n = page_.size();
    // The name runs to a space, '/' or '>'; any other byte, quotes and '=' included, belongs to
    // it. The first eight bytes are packed lower-case into key, as packName does.
    for (; i < n && !(byteClass(page_[i]) & (kSpaceByte | kSlashByte | kGtByte)); ++i)
      if (i - from < 8) key |= static_cast<uint64_t>(static_cast<unsigned char>(lower(page_[i]))) << (8 * (i - from));
    // Longer names go through tagOf by string, which knows only the two tags longer than eight
    // letters.
    tag = i - from <= 8 ? tagOfKey(key) : tagOf(page_.substr(from, i - from));
    return i;
  }

  // Only reached with a letter after '</'. Whatever follows the name up to the next '>' is
  // skipped; without a '>', the rest of the page is skipped.
  size_t endTag(size_t lt) {
    const size_t nameStart = lt + 2;
    Tag tag;
    const size_t nameStop = nameEnd(nameStart, tag);
    const size_t close = page_.find('>', nameStop);
    const size_t after = close == std::string_view::npos ? page_.size() : close + 1;
    const std::string_view name = page_.substr(nameStart, nameStop - nameStart);
    // End tags with nothing of that name open are dropped without a walk; Other elements are
    // counted by name hash, known ones by tag.
    if (tag == Tag::Other ? otherOpen(name) == 0 : count_[static_cast<size_t>(tag)] == 0) return after;
    // Look for the open element, not across a table cell unless the end tag
    // itself belongs to the table.
    const bool tablePart = isTablePart(tag);
    // Walks down from the top through at most kEndTagDepth elements; when none matches, the end
    // tag is ignored.
    for (size_t k = open_.size(), seen = 0; k-- > 0 && seen < kEndTagDepth; ++seen) {
      const Node& node = nodes_[open_[k]];
      // Other elements must also match by name, so </foo> does not close an open <bar>.
      if (node.tag == tag && (tag != Tag::Other || sameName(nameOf(node), name))) {
        while (open_.size() > k + 1) closeTop(static_cast<uint32_t>(lt), static_cast<uint32_t>(lt));
        closeTop(static_cast<uint32_t>(lt), static_cast<uint32_t>(after));
        return after;
      }
      // Example: in <div><table><tr><td>x</div> the walk stops at td, so the div stays open and
      // the end tag is dropped.
      if (!tablePart && isTableScope(node.tag)) break;
    }
    return after;
  }

  std::string_view nameOf(const Node& node) const { return page_.substr(node.begin + 1, node.nameLength); }

  // Case-sensitive, unlike nameHash: class words are matched exactly.
  static uint64_t wordHash(std::string_view word) {
    uint64_t h = 1469598103934665603ULL;
    for (char c : word) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return h;
  }

  // Splits the value at spaces and ORs in the bit of each indexed word found; a repeated word just
  // sets the same bit again.
  uint32_t classBits(std::string_view value) const {
    if (!any_) return 0;
    uint32_t bits = 0;
    size_t at = 0;
    while (at < value.size()) {
      while (at < value.size() && isSpace(value[at])) ++at;
      size_t end = at;
      while (end < value.size() && !isSpace(value[end])) ++end;
      const size_t length = end - at;
      // A cheap prefilter: a word whose length or first byte no indexed word has skips hashing.
      // With post and author indexed, body passes the length test (4) but fails on its first byte.
      if (length > 0 && length < 64 && ((lengths_ >> length) & 1u) &&
          ((firsts_[static_cast<unsigned char>(value[at]) >> 6] >> (value[at] & 63)) & 1u)) {
        const std::string_view word = value.substr(at, length);
        // Uses the same probe order as the constructor; an empty slot ends the search as a miss.
        for (size_t slot = wordHash(word) % kWordSlots; !words_[slot].word.empty(); slot = (slot + 1) % kWordSlots)
          if (words_[slot].word == word) {
            bits |= words_[slot].bit;
            break;
          }
      }
      at = end;
    }
    return bits;
  }

  // Reached with a letter after '<'. The name and attributes are parsed before anything is added,
  // so a tag cut off by the page end leaves no node.
  size_t startTag(size_t lt) {
    const size_t nameStart = lt + 1;
    Tag tag;
    const size_t nameStop = nameEnd(nameStart, tag);
    const std::string_view name = page_.substr(nameStart, nameStop - nameStart);
    const uint32_t attrBegin = static_cast<uint32_t>(attrs_.size());
    bool selfClosing = false;
    const size_t close = attributes(nameStop, selfClosing);
    if (close == std::string_view::npos) {
      // The page ends inside the tag: nothing of it counts.
      attrs_.resize(attrBegin);
      // Returning the page size ends run(), so the cut tag and everything after it add no text
      // either.
      return page_.size();
    }
    const size_t after = close + 1;
    // Implicit closes run before the node is pushed, so the elements they close end at this '<'
    // and the new node's parent is whatever stays open.
    implicitCloses(tag, static_cast<uint32_t>(lt));

    Node node;
    node.begin = static_cast<uint32_t>(lt);
    node.innerBegin = static_cast<uint32_t>(after);
    node.tag = tag;
    // Capped so the cast cannot wrap; name() then returns at most the first 65535 bytes.
    node.nameLength = static_cast<uint16_t>(std::min<size_t>(name.size(), UINT16_MAX));
    node.attrBegin = attrBegin;
    // Capped one below kNoAttr so that no attribute index can equal the no-attribute marker.
    node.attrCount = static_cast<uint16_t>(std::min<size_t>(attrs_.size() - attrBegin, UINT16_MAX - 1));
    for (uint16_t k = 0; k < node.attrCount; ++k) {
      const std::string_view attrName = attrs_[attrBegin + k].name;
      // The first id, name and class attributes win; later duplicates stay only in attrs.
      if (attrName.size() == 2 && node.idAttr == Node::kNoAttr && equalNoCase(attrName, "id")) node.idAttr = k;
      if (attrName.size() == 4 && node.nameAttr == Node::kNoAttr && equalNoCase(attrName, "name")) node.nameAttr = k;
      // Only names longer than data- itself count.
      if (attrName.size() > 5 && equalNoCase(attrName.substr(0, 5), "data-")) node.data = true;
      if (attrName.size() == 5 && node.classAttr == Node::kNoAttr && equalNoCase(attrName, "class")) {
        node.classAttr = k;
        node.classBits = classBits(attrs_[attrBegin + k].value);
      }
    }
    node.parent = open_.empty() ? Node::kNone : open_.back();
    const uint32_t index = static_cast<uint32_t>(nodes_.size());
    nodes_.push_back(node);
    // named_ gets elements in push order, which is document order.
    if (node.classBits != 0 || node.idAttr != Node::kNoAttr || node.nameAttr != Node::kNoAttr) named_.push_back(index);

    // A trailing slash ends any element at once, not only void ones: <div/> gets no children.
    if (isVoid(tag) || selfClosing) {
      finish(index, static_cast<uint32_t>(after), static_cast<uint32_t>(after));
      return after;
    }
    // Raw-text elements are finished by rawText and never pushed on open_.
    if (isRawText(tag)) return rawText(index, tag, after);
    open_.push_back(index);
    countOpen(index, +1);
    return after;
  }

  // Parses the attributes from `from`; returns the position of the closing
  // '>' or npos when the page ends first.
  size_t attributes(size_t from, bool& selfClosing) {
    const size_t n = page_.size();
    size_t i = from;
    for (;;) {
      // Skips a run of spaces and slashes; selfClosing stays true only when a '/' is the last byte
      // before '>', so <br/> counts but <br/ > does not.
      while (i < n && (byteClass(page_[i]) & (kSpaceByte | kSlashByte))) {
        selfClosing = page_[i] == '/';
        ++i;
      }
      if (i >= n) return std::string_view::npos;
      if (page_[i] == '>') return i;
      selfClosing = false;
      const size_t nameStart = i;
      // The first byte is consumed whatever it is, so a stray quote cannot leave i in place and
      // repeat the loop forever.
      ++i;  // a name may begin with '=' or a quote
      while (i < n && !(byteClass(page_[i]) & (kSpaceByte | kSlashByte | kGtByte | kEqByte))) ++i;
      // Without '=' the attribute keeps an empty value; Tree::attr's found flag tells it from a
      // missing one.
      Attr attr{page_.substr(nameStart, i - nameStart), {}};
      size_t j = i;
      while (j < n && isSpace(page_[j])) ++j;
      if (j < n && page_[j] == '=') {
        ++j;
        while (j < n && isSpace(page_[j])) ++j;
        // A page that ends after '=' or inside a quoted value makes the whole tag count as cut
        // off.
        if (j >= n) return std::string_view::npos;
        if (page_[j] == '"' || page_[j] == '\'') {
          const size_t quote = page_.find(page_[j], j + 1);
          if (quote == std::string_view::npos) return std::string_view::npos;
          attr.value = page_.substr(j + 1, quote - j - 1);
          i = quote + 1;
        } else {
          size_t k = j;
          while (k < n && !(byteClass(page_[k]) & (kSpaceByte | kGtByte))) ++k;
          attr.value = page_.substr(j, k - j);
          i = k;
        }
      }
      attrs_.push_back(attr);
    }
  }

  // Finds the end tag by scanning for '</' plus the element's own name in any case, followed by a
  // space, '>', '/' or the page end; markup inside is never parsed.
  size_t rawText(uint32_t index, Tag tag, size_t from) {
    const std::string_view name = nameOf(nodes_[index]);
    size_t at = from;
    size_t stop = page_.size();
    // plaintext has no end tag: it runs to the page end.
    if (tag != Tag::Plaintext) {
      for (;;) {
        at = page_.find("</", at);
        if (at == std::string_view::npos) break;
        const size_t e = at + 2 + name.size();
        // Example: in <script>s='</scripts>'</script> the first candidate is rejected because an s
        // follows the name, and the scan goes on to the real end tag.
        if (e <= page_.size() && sameName(page_.substr(at + 2, name.size()), name) &&
            (e == page_.size() || isSpace(page_[e]) || page_[e] == '>' || page_[e] == '/')) {
          stop = at;
          break;
        }
        at += 2;
      }
    }
    // Titles and text areas keep their text as a child; scripts and styles none.
    if (tag == Tag::Title || tag == Tag::Textarea) {
      // Pushed briefly so that addText makes the text a child of this element.
      open_.push_back(index);
      addText(from, stop);
      open_.pop_back();
    }
    // With no end tag found, both innerEnd and end are the page end.
    size_t after = page_.size();
    if (stop < page_.size()) {
      const size_t close = page_.find('>', stop);
      after = close == std::string_view::npos ? page_.size() : close + 1;
    }
    finish(index, static_cast<uint32_t>(stop), static_cast<uint32_t>(after));
    return after;
  }

  void implicitCloses(Tag tag, uint32_t at) {
    switch (tag) {
      // A new li closes an open li through inline elements, divisions and paragraphs: in
      // <li><div>a<li> the div and the li both end at the second <li>.
      case Tag::Li: closeThrough({Tag::Li, Tag::Li}, at, true); break;
      case Tag::Dt:
      case Tag::Dd: closeThrough({Tag::Dt, Tag::Dd}, at, true); break;
      case Tag::Td:
      // A cell closes the open cell of its row, but never across a row or a table.
      case Tag::Th: closeCell(at, {Tag::Td, Tag::Th}, {Tag::Tr, Tag::Table}); break;
      // A row closes an open row, but never across a table or row group.
      case Tag::Tr: closeCell(at, {Tag::Tr, Tag::Tr}, {Tag::Table, Tag::Tbody}); break;
      case Tag::Tbody:
      case Tag::Thead:
      case Tag::Tfoot:
        // A new row group closes an open tbody or thead, then an open tfoot, each only within the
        // current table.
        closeCell(at, {Tag::Tbody, Tag::Thead}, {Tag::Table, Tag::Table});
        closeCell(at, {Tag::Tfoot, Tag::Tfoot}, {Tag::Table, Tag::Table});
        break;
      case Tag::Option:
        // An option closes only an option directly on top of the stack.
        if (!open_.empty() && nodes_[open_.back()].tag == Tag::Option) closeTop(at, at);
        break;
      default: break;
    }
    // Block starts close an open paragraph through inline elements only; any other element in
    // between keeps it open.
    if (closesParagraph(tag) && count_[static_cast<size_t>(Tag::P)] > 0) closeThrough({Tag::P, Tag::P}, at, false);
    // A heading directly inside another heading closes it: in <h2>a<h3>b the h3 becomes a sibling
    // of the h2.
    if (isHeading(tag) && !open_.empty() && isHeading(nodes_[open_.back()].tag)) closeTop(at, at);
  }

  // Closes the nearest open element with one of the two tags (and all
  // above it) when only elements `passes` lets through stand above it.
  template <class Passes>
  void closeNearest(std::array<Tag, 2> targets, uint32_t at, Passes passes) {
    // Neither target is open, so there is nothing to walk.
    if (count_[static_cast<size_t>(targets[0])] == 0 && count_[static_cast<size_t>(targets[1])] == 0) return;
    // At most kImplicitDepth elements are looked at; a target deeper than that stays open.
    for (size_t k = open_.size(), seen = 0; k-- > 0 && seen < kImplicitDepth; ++seen) {
      const Tag t = nodes_[open_[k]].tag;
      if (t == targets[0] || t == targets[1]) {
        while (open_.size() > k) closeTop(at, at);
        return;
      }
      // The first element the predicate refuses ends the search without closing anything.
      if (!passes(t)) return;
    }
  }

  // Looking through inline elements (and divisions and paragraphs when
  // `throughBlocks`).
  void closeThrough(std::array<Tag, 2> targets, uint32_t at, bool throughBlocks) {
    closeNearest(targets, at,
                 [throughBlocks](Tag t) { return isPhrasing(t) || (throughBlocks && (t == Tag::Div || t == Tag::P)); });
  }

  // An open cell (or row, or row group) of the current table.
  void closeCell(uint32_t at, std::array<Tag, 2> targets, std::array<Tag, 2> bounds) {
    // table is always a bound, whatever `bounds` holds.
    closeNearest(targets, at, [bounds](Tag t) { return t != bounds[0] && t != bounds[1] && t != Tag::Table; });
  }

  // Pops the top element, lowers its open count and fixes its offsets; callers must make sure
  // open_ is not empty.
  void closeTop(uint32_t innerEnd, uint32_t end) {
    const uint32_t index = open_.back();
    open_.pop_back();
    countOpen(index, -1);
    finish(index, innerEnd, end);
  }

  void finish(uint32_t index, uint32_t innerEnd, uint32_t end) {
    Node& node = nodes_[index];
    // Clamped so that innerBegin <= innerEnd <= end holds for every element.
    node.innerEnd = std::max(innerEnd, node.innerBegin);
    node.end = std::max(end, node.innerEnd);
    // Called after all children are pushed, so last is the index past the subtree; within() relies
    // on this.
    node.last = static_cast<uint32_t>(nodes_.size());
  }

  // Must be called with +1 on push and -1 on pop for the counts to stay exact.
  void countOpen(uint32_t index, int delta) {
    const Node& node = nodes_[index];
    if (node.tag == Tag::Other)
      others_[nameHash(nameOf(node))] += delta;
    else
      count_[static_cast<size_t>(node.tag)] += delta;
  }

  // A hash collision can report a name as open; endTag still compares names during its walk.
  int otherOpen(std::string_view name) const {
    auto it = others_.find(nameHash(name));
    return it == others_.end() ? 0 : it->second;
  }

  std::string_view page_;
  std::vector<Node>& nodes_;
  std::vector<Attr>& attrs_;
  std::vector<uint32_t>& named_;
  // The indexed class words by hash (open addressing).
  static constexpr size_t kWordSlots = 64;
  struct WordSlot {
    std::string_view word;
    uint32_t bit = 0;
  };
  std::array<WordSlot, kWordSlots> words_{};
  uint64_t lengths_ = 0;              // the lengths of the indexed words, as bits
  std::array<uint64_t, 4> firsts_{};  // their first bytes, as bits
  bool any_ = false;
  // Indices into nodes_ of the elements still open, innermost last.
  std::vector<uint32_t> open_;
  // How many elements of each known tag are open.
  std::array<int, kTagCount> count_{};
  std::unordered_map<uint64_t, int> others_;
};

}  // namespace

// Multiplicative hash: the multiply spreads the key, and bits 40 upward pick the slot.
static size_t slotOf(uint64_t key, size_t slots) {
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15ULL) >> 40) % slots;
}

// Up to eight letters, lower case, as one number.
static uint64_t packName(std::string_view name) {
  // Example: td packs t into the lowest byte and d into the next; longer names keep only their
  // first eight bytes.
  uint64_t key = 0;
  for (size_t i = 0; i < name.size() && i < 8; ++i)
    key |= static_cast<uint64_t>(static_cast<unsigned char>(lower(name[i]))) << (8 * i);
  return key;
}

bool sameName(std::string_view a, std::string_view b) { return equalNoCase(a, b); }

Tag tagOf(std::string_view name) {
  // Names are compared as lower-case 64-bit words; only "blockquote" and
  // "plaintext" are longer than eight letters.
  if (name.empty() || name.size() > 10) return Tag::Other;
  // Nine- and ten-letter names are compared as strings.
  if (name.size() > 8) {
    if (sameName(name, "blockquote")) return Tag::Blockquote;
    if (sameName(name, "plaintext")) return Tag::Plaintext;
    return Tag::Other;
  }
  return tagOfKey(packName(name));
}

// Answers Other for any name not in kTags; the key must be packed as packName does.
Tag tagOfKey(uint64_t key) {
  // An open-addressing table of the packed names, built once.
  struct Slot {
    uint64_t key;
    Tag tag;
  };
  static constexpr size_t kSlots = 512;
  // Built on the first call from the names of eight letters or fewer; 512 slots for the names in
  // kTags leave free slots, so both probe loops end.
  static const Slot* table = [] {
    auto* t = new Slot[kSlots]();
    for (const NamedTag& named : kTags) {
      if (named.name.size() > 8) continue;
      const uint64_t key = packName(named.name);
      size_t at = slotOf(key, kSlots);
      while (t[at].key != 0) at = (at + 1) % kSlots;
      t[at] = {key, named.tag};
    }
    return t;
  }();
  // Zero marks a free slot, so it is answered Other before probing.
  if (key == 0) return Tag::Other;
  for (size_t at = slotOf(key, kSlots);; at = (at + 1) % kSlots) {
    if (table[at].key == key) return table[at].tag;
    if (table[at].key == 0) return Tag::Other;
  }
}

bool isVoid(Tag t) { return has(t, kVoid); }
bool isHeading(Tag t) { return t >= Tag::H1 && t <= Tag::H6; }
bool isBlock(Tag t) { return has(t, kBlock); }

// The page is cut below UINT32_MAX so every offset fits the 32-bit fields and never equals
// Node::kNone.
Tree::Tree(std::string_view page, std::span<const std::string_view> indexed)
    : page_(page.substr(0, std::min<size_t>(page.size(), UINT32_MAX - 1))) {
  Builder(page_, nodes_, attrs_, named_, indexed).run();
}

std::string_view Tree::name(uint32_t i) const {
  const Node& n = nodes_[i];
  // Text nodes have no name.
  return n.text ? std::string_view() : page_.substr(n.begin + 1, n.nameLength);
}

std::string_view Tree::text(uint32_t i) const {
  const Node& n = nodes_[i];
  // For an element this spans both tags; inner() gives only what lies between them.
  return page_.substr(n.begin, n.end - n.begin);
}

std::string_view Tree::inner(uint32_t i) const {
  const Node& n = nodes_[i];
  return page_.substr(n.innerBegin, n.innerEnd - n.innerBegin);
}

std::string_view Tree::attr(uint32_t i, std::string_view name, bool* found) const {
  const Node& n = nodes_[i];
  // Linear scan with names compared without regard to case; with a duplicated attribute, the first
  // one wins.
  for (uint32_t k = n.attrBegin; k < n.attrBegin + n.attrCount; ++k) {
    if (equalNoCase(attrs_[k].name, name)) {
      if (found) *found = true;
      return attrs_[k].value;
    }
  }
  if (found) *found = false;
  return {};
}

bool Tree::hasAttr(uint32_t i, std::string_view name) const {
  bool found = false;
  attr(i, name, &found);
  return found;
}

// Compares the word exactly, case included, against the first class attribute only; text nodes
// have none.
bool Tree::hasClass(uint32_t i, std::string_view token) const {
  if (nodes_[i].text) return false;
  const std::string_view value = classes(i);
  size_t at = 0;
  while (at < value.size()) {
    while (at < value.size() && isSpace(value[at])) ++at;
    size_t end = at;
    while (end < value.size() && !isSpace(value[end])) ++end;
    if (end - at == token.size() && value.compare(at, token.size(), token) == 0) return true;
    at = end;
  }
  return false;
}

uint32_t Tree::ancestor(uint32_t i, Tag tag) const {
  // Starts at the parent, so node i itself never counts, even with a matching tag.
  for (uint32_t p = nodes_[i].parent; p != Node::kNone; p = nodes_[p].parent)
    if (nodes_[p].tag == tag) return p;
  return Node::kNone;
}

}  // namespace postkeep::fetch::html
