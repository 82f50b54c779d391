// A small strict XML reader for the tests: elements, attributes and text, with the five
// predefined entities; anything malformed throws std::runtime_error.
#pragma once

#include <cctype>
#include <cstddef>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ksn::io::testing {

// Turns a document into a tree of elements that tests query by child name and attribute. The
// parser walks the input once with a single cursor: each element reads its attributes, then
// alternates between text and markup, calling itself for every child. An element's text joins the
// pieces directly inside it, without the text of its children. Lookups hand out pointers and
// references into the tree, so the tree must outlive them and stay unmodified.
struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::vector<XmlElement> children;
  std::string text;

  /// The only child named `child`; throws when there is none or several.
  const XmlElement& only(std::string_view child) const {
    const XmlElement* found = nullptr;
    for (const auto& c : children) {
      if (c.name != child) continue;
      if (found) throw std::runtime_error("several <" + std::string(child) + ">");
      found = &c;
    }
    if (!found) throw std::runtime_error("no <" + std::string(child) + "> in <" + name + ">");
    return *found;
  }
  // Matches come in document order and only from direct children; no match gives an empty list,
  // not an exception.
  std::vector<const XmlElement*> all(std::string_view child) const {
    std::vector<const XmlElement*> out;
    for (const auto& c : children)
      if (c.name == child) out.push_back(&c);
    return out;
  }
  const std::string& attr(const std::string& key) const {
    const auto it = attributes.find(key);
    if (it == attributes.end()) throw std::runtime_error("no attribute " + key + " on " + name);
    return it->second;
  }
  /// The whitespace-separated words of the text.
  std::vector<std::string> words() const {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
  }
};

class XmlParser {
 public:
  // Comments and processing instructions may stand before and after the root, but a second root or
  // stray text there is an error. Names and values are copied, so the input need only live during
  // the call.
  static XmlElement parse(std::string_view doc) {
    XmlParser p(doc);
    p.misc();
    XmlElement root = p.element();
    p.misc();
    if (p.i_ != doc.size()) p.fail("content after the root element");
    return root;
  }

 private:
  explicit XmlParser(std::string_view d) : d_(d) {}

  [[noreturn]] void fail(const std::string& why) const {
    throw std::runtime_error("XML: " + why + " at byte " + std::to_string(i_));
  }
  // The cursor never exceeds the input size, so substr cannot throw; near the end it yields a
  // shorter view, which simply compares unequal.
  bool starts(std::string_view s) const { return d_.substr(i_, s.size()) == s; }
  void ws() {
    while (i_ < d_.size() && std::string_view(" \t\r\n").find(d_[i_]) != std::string_view::npos)
      ++i_;
  }
  // The cursor lands just after the terminator, and a missing terminator fails instead of running
  // to the end of the input.
  void skip_past(std::string_view end) {
    const auto at = d_.find(end, i_);
    if (at == std::string_view::npos) fail("unterminated " + std::string(end));
    i_ = at + end.size();
  }
  void misc() {
    for (;;) {
      ws();
      if (starts("<?"))
        skip_past("?>");
      else if (starts("<!--"))
        skip_past("-->");
      else
        return;
    }
  }
  std::string name() {
    const std::size_t start = i_;
    // The cast is needed because isalnum is undefined for negative char values, which bytes above
    // 127 can be.
    while (i_ < d_.size() && (std::isalnum(static_cast<unsigned char>(d_[i_])) || d_[i_] == '_' ||
                              d_[i_] == ':' || d_[i_] == '-'))
      ++i_;
    if (i_ == start) fail("expected a name");
    return std::string(d_.substr(start, i_ - start));
  }
  // Decodes in one pass and never rescans its output, so "&amp;lt;" becomes "&lt;" and not "<".
  // The cursor does not move here, so an error reports where the text or attribute value begins,
  // not the entity itself.
  std::string unescape(std::string_view raw) const {
    std::string out;
    for (std::size_t k = 0; k < raw.size(); ++k) {
      if (raw[k] == '<') fail("raw < in character data");
      if (raw[k] != '&') {
        out += raw[k];
        continue;
      }
      const auto semi = raw.find(';', k);
      if (semi == std::string_view::npos) fail("unterminated entity");
      const auto ent = raw.substr(k + 1, semi - k - 1);
      if (ent == "amp")
        out += '&';
      else if (ent == "lt")
        out += '<';
      else if (ent == "gt")
        out += '>';
      else if (ent == "quot")
        out += '"';
      else if (ent == "apos")
        out += '\'';
      else if (ent == "#9" || ent == "#10" || ent == "#13")
        out += static_cast<char>(std::stoi(std::string(ent.substr(1))));
      else
        fail("unknown entity");
      // Continues after the semicolon: in "a&lt;b" the entity starts at k = 1 and semi is 4, so
      // the next character read is "b" at 5.
      k = semi;
    }
    return out;
  }
  XmlElement element() {
    if (!starts("<")) fail("expected <");
    ++i_;
    XmlElement e;
    e.name = name();
    for (;;) {
      ws();
      // A self-closing element returns here with empty text and no children.
      if (starts("/>")) {
        i_ += 2;
        return e;
      }
      if (starts(">")) {
        ++i_;
        break;
      }
      const std::string key = name();
      ws();
      if (!starts("=")) fail("expected =");
      ++i_;
      ws();
      if (!starts("\"")) fail("expected a quoted value");
      const auto end = d_.find('"', i_ + 1);
      if (end == std::string_view::npos) fail("unterminated attribute");
      // emplace refuses a key already present, which is how a repeated attribute is caught.
      if (!e.attributes.emplace(key, unescape(d_.substr(i_ + 1, end - i_ - 1))).second)
        fail("repeated attribute " + key);
      i_ = end + 1;
    }
    // Each round takes the text up to the next "<", then handles the markup there. Comments and
    // end tags must be tested before the last branch, since they also begin with "<" and would be
    // taken for a child.
    for (;;) {
      const auto lt = d_.find('<', i_);
      if (lt == std::string_view::npos) fail("unterminated element " + e.name);
      e.text += unescape(d_.substr(i_, lt - i_));
      i_ = lt;
      if (starts("<!--")) {
        // The comment is dropped and the text around it joins up: "a<!-- x -->b" gives "ab".
        skip_past("-->");
      } else if (starts("</")) {
        i_ += 2;
        if (name() != e.name) fail("mismatched end tag of " + e.name);
        ws();
        if (!starts(">")) fail("expected >");
        ++i_;
        return e;
      } else {
        // The call consumes the child through its own end tag, so the loop resumes right behind
        // it.
        e.children.push_back(element());
      }
    }
  }

  // A view into the caller's input, not a copy.
  std::string_view d_;
  std::size_t i_ = 0;
};

}  // namespace ksn::io::testing
