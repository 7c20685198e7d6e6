// A light document tree of an HTML page, built in one pass over the bytes:
// elements with their attributes and text runs, in document order, each
// element knowing where its subtree ends. It follows the browsers where a
// topic page needs it (void elements, raw text of scripts and styles,
// paragraphs, list items, definition terms and table cells closed by the
// next one, end tags without an open element ignored) and nowhere else: no
// entity decoding, no foster parenting, no DOCTYPE modes; the inert content
// of <template> is not parsed. Every view points
// into the page, which must outlive the tree.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace postkeep::fetch::html {

// The elements a topic page reader tells apart; every other one is Other.
enum class Tag : uint8_t {
  Other,
  A,
  Abbr,
  Area,
  Article,
  Aside,
  B,
  Base,
  Blockquote,
  Body,
  Br,
  Button,
  Caption,
  Center,
  Cite,
  Code,
  Col,
  Dd,
  Details,
  Dir,
  Div,
  Dl,
  Dt,
  Em,
  Embed,
  Fieldset,
  Figure,
  Footer,
  Form,
  H1,
  H2,
  H3,
  H4,
  H5,
  H6,
  Head,
  Header,
  Hr,
  Html,
  I,
  Iframe,
  Img,
  Input,
  Li,
  Link,
  Main,
  Math,
  Menu,
  Meta,
  Nav,
  Noembed,
  Noframes,
  Ol,
  Option,
  P,
  Param,
  Plaintext,
  Pre,
  S,
  Script,
  Section,
  Select,
  Small,
  Source,
  Span,
  Strong,
  Style,
  Summary,
  Svg,
  Table,
  Tbody,
  Td,
  Template,
  Textarea,
  Tfoot,
  Th,
  Thead,
  Time,
  Title,
  Tr,
  Track,
  U,
  Ul,
  Wbr,
  Xmp,
};

// Where a run of text or an element lies in the page (byte offsets).
struct Node {
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr uint16_t kNoAttr = UINT16_MAX;
  uint32_t begin = 0;       // element: its '<'; text: first byte
  uint32_t end = 0;         // element: past its end tag (or where it was closed); text: past the last byte
  uint32_t innerBegin = 0;  // element: past the '>' of its start tag; text: = begin
  uint32_t innerEnd = 0;    // element: the '<' of its end tag (or where it was closed); text: = end
  uint32_t last = 0;        // index past the last node of its subtree (itself included)
  uint32_t parent = kNone;  // index of the enclosing element
  uint32_t attrBegin = 0;   // first attribute in Tree::attrs()
  uint16_t attrCount = 0;
  uint16_t nameLength = 0;       // the tag name starts at begin + 1
  uint16_t idAttr = kNoAttr;     // the id attribute, counted from attrBegin
  uint16_t classAttr = kNoAttr;  // the class attribute, counted from attrBegin
  uint16_t nameAttr = kNoAttr;   // the name attribute, counted from attrBegin
  uint32_t classBits = 0;        // which of the tree's indexed class words the element has
  Tag tag = Tag::Other;
  bool text = false;
  bool data = false;  // has a data-* attribute
};

struct Attr {
  std::string_view name;   // as written (compare without regard to case)
  std::string_view value;  // raw: entities are not decoded
};

class Tree {
 public:
  // Builds the tree of a page of at most 4 GiB - 1 bytes (a longer page is
  // read up to that length). The class words of `indexed` (32 at most) are
  // noted per element for hasClass(i, bit), bit k standing for indexed[k].
  explicit Tree(std::string_view page, std::span<const std::string_view> indexed = {});

  std::string_view page() const { return page_; }
  const std::vector<Node>& nodes() const { return nodes_; }
  const Node& operator[](uint32_t i) const { return nodes_[i]; }
  uint32_t size() const { return static_cast<uint32_t>(nodes_.size()); }

  std::string_view name(uint32_t i) const;
  // The raw text of a text node; the inner bytes of an element.
  std::string_view text(uint32_t i) const;
  std::string_view inner(uint32_t i) const;

  // The attribute's raw value; `found` tells an empty value from a missing one.
  std::string_view attr(uint32_t i, std::string_view name, bool* found = nullptr) const;
  bool hasAttr(uint32_t i, std::string_view name) const;
  // Whether the class attribute holds `token` as one of its blank-separated words.
  bool hasClass(uint32_t i, std::string_view token) const;
  // The same for the indexed class word number `bit`.
  bool hasClass(uint32_t i, unsigned bit) const { return (nodes_[i].classBits >> bit) & 1u; }
  std::string_view id(uint32_t i) const { return special(i, nodes_[i].idAttr); }
  std::string_view classes(uint32_t i) const { return special(i, nodes_[i].classAttr); }
  std::string_view nameAttr(uint32_t i) const { return special(i, nodes_[i].nameAttr); }
  bool is(uint32_t i, Tag tag) const { return !nodes_[i].text && nodes_[i].tag == tag; }
  // Whether node `i` lies in the subtree of `ancestor` (itself included).
  bool within(uint32_t i, uint32_t ancestor) const { return i >= ancestor && i < nodes_[ancestor].last; }
  // The nearest enclosing element with this tag, or Node::kNone.
  uint32_t ancestor(uint32_t i, Tag tag) const;
  // The elements with an id, a name or one of the indexed class words, in
  // document order (what a reader looks up by name, without a walk over
  // every node).
  const std::vector<uint32_t>& named() const { return named_; }

 private:
  std::string_view special(uint32_t i, uint16_t at) const {
    return at == Node::kNoAttr ? std::string_view() : attrs_[nodes_[i].attrBegin + at].value;
  }

  std::string_view page_;
  std::vector<Node> nodes_;
  std::vector<Attr> attrs_;
  std::vector<uint32_t> named_;
};

// Tag of a name (any case).
Tag tagOf(std::string_view name);
// Elements without content (br, img, ...).
bool isVoid(Tag tag);
// Elements that begin a new block of text on the screen (div, p, li, td, ...).
bool isBlock(Tag tag);
bool isHeading(Tag tag);
// ASCII comparison without regard to case.
bool sameName(std::string_view a, std::string_view b);

// Text with its character references replaced: numeric ones (&#187;
// &#x2019;) and the named ones of HTML 4 (Latin-1, typography, arrows,
// Greek); an unknown or unterminated one stays as written. References to
// control characters (other than tab, line ends and form feed) give U+FFFD.
std::string decodeEntities(std::string_view text);

}  // namespace postkeep::fetch::html
