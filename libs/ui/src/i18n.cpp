// Lookups in the current language's catalogue and the label helpers.
#include <unicode/ucasemap.h>

#include <charconv>
#include <memory>

#include "ui/catalog.h"
#include "ui/i18n.h"

namespace tavrel::ui::i18n {

namespace {

// Catalogues are kept until the program ends, so views found in one stay valid after the language
// changes.
const Catalog& current_catalog() { return current()->catalog(); }

// The rest may be empty: "Import " without a name gives an empty view, not nullopt.
std::optional<std::string_view> after_prefix(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  return text.substr(prefix.size());
}

// The document properties that an edit's label may name after "Change ".
std::optional<std::string_view> property_name(std::string_view key) {
  // The key must match exactly. For any other key the result is empty and action_label() looks the
  // whole label up instead.
  if (key == "Title") return i18n::t("Title");
  if (key == "Author") return i18n::t("Author");
  if (key == "Subject") return i18n::t("Subject");
  if (key == "Creator") return i18n::t("Creator");
  if (key == "Keywords") return i18n::t("Keywords");
  if (key == "Producer") return i18n::t("Producer");
  return std::nullopt;
}

// "Undo …" or "Redo …": the action translated inside the step's template.
std::string compose_step(std::string_view action, std::optional<std::string_view> tpl, std::string_view word) {
  // The action goes through action_label() first, so a name inside it is handled too. Without a
  // template the step is put together as word, space, action: "Undo" and "Import a.pdf" give "Undo
  // Import a.pdf" when nothing is translated.
  const std::string translated = action_label(action);
  if (tpl) return fmt(*tpl, {{"action", translated}});
  std::string out(word);
  out += ' ';
  out += translated;
  return out;
}

// Lets unique_ptr close the ICU map on each way out of case_mapped().
struct CaseMapCloser {
  void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

// Full Unicode case mapping in the root locale by `map` (ICU's lower or
// upper); the text unchanged when ICU cannot map it.
using CaseMapping = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);
std::string case_mapped(std::string_view text, CaseMapping mapping) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", 0, &status));
  // ICU takes lengths as int32_t. The limit keeps the text's size, and the buffer's with its 16
  // extra bytes, well inside that range.
  if (U_FAILURE(status) || text.size() > INT32_MAX / 4) return std::string(text);
  // Case mapping can lengthen UTF-8 text, hence the spare bytes. If they do not suffice, the
  // second attempt uses the size ICU asked for.
  std::string out(text.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // ICU functions do nothing when the status passed in already holds a failure, so the overflow
    // of the first attempt has to be cleared.
    status = U_ZERO_ERROR;
    const int32_t n = mapping(map.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                              static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow n is the full length needed: 10 bytes get a buffer of 26, and a result of 30
      // leads to a second try with exactly 30. The missing room for a terminator is only a warning
      // to ICU, which U_FAILURE does not count.
      out.assign(static_cast<std::size_t>(n), '\0');
      continue;
    }
    if (U_FAILURE(status)) break;
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return std::string(text);
}

std::string lower_case(std::string_view text) { return case_mapped(text, ucasemap_utf8ToLower); }

}  // namespace

// Without a translation the result is a view of the argument itself, so the English text must live
// as long as the result is used.
std::string_view t(std::string_view english) { return current_catalog().plain(english).value_or(english); }

// Unlike t(), tells a missing translation apart from one that equals the English; command_label()
// needs this to choose its fallback.
std::optional<std::string_view> translation(std::string_view english) { return current_catalog().plain(english); }

std::string_view contextual(std::string_view context, std::string_view english) {
  return current_catalog().contextual(context, english).value_or(english);
}

std::string_view key_name(std::string_view english) { return contextual("key", english); }

// Fills in {name} placeholders in one pass from left to right. Inserted values are not searched
// again, so a file called "{n}.pdf" comes out unchanged.
std::string fmt(std::string_view tpl, std::span<const Arg> args) {
  std::string out;
  out.reserve(tpl.size());
  std::size_t i = 0;
  while (i < tpl.size()) {
    const std::size_t open = tpl.find('{', i);
    // With no complete placeholder left, the loop ends and the remaining text, a lone brace
    // included, is copied as it is.
    if (open == std::string_view::npos) break;
    const std::size_t close = tpl.find('}', open + 1);
    if (close == std::string_view::npos) break;
    out.append(tpl.substr(i, open - i));
    const std::string_view name = tpl.substr(open + 1, close - open - 1);
    const Arg* arg = nullptr;
    for (const Arg& a : args) {
      if (a.name == name) {
        arg = &a;
        break;
      }
    }
    if (arg != nullptr) {
      out.append(arg->value);
    } else {
      // A placeholder without an argument stays visible, braces and all.
      out.append(tpl.substr(open, close - open + 1));
    }
    i = close + 1;
  }
  out.append(tpl.substr(i));
  return out;
}

// Looks the forms up under "singular|plural", so both English texts must match the catalogue's
// key. The chosen form then gets the count as {n}.
std::string trn(std::uint64_t count, std::string_view singular, std::string_view plural) {
  const Lang lang = current();
  std::string key;
  key.reserve(singular.size() + 1 + plural.size());
  key.append(singular).append("|").append(plural);
  // The English choice stands when the catalogue has no forms: 1 takes the singular, 0 and 2 the
  // plural.
  std::string_view form = count == 1 ? singular : plural;
  if (const std::vector<std::string>* forms = lang->catalog().plural(key); forms != nullptr && !forms->empty()) {
    // A rule may ask for more forms than the entry holds: index 2 with two forms takes the last,
    // index 1.
    form = (*forms)[std::min(lang->plural(count), forms->size() - 1)];
  }
  // The largest 64-bit count has 20 digits. to_chars writes no terminator, so the length comes
  // from the end pointer.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, count).ptr;
  return fmt(form, {{"n", std::string_view(digits, static_cast<std::size_t>(end - digits))}});
}

CowText in_sentence(std::string_view label) {
  // German keeps the capitals of its nouns.
  if (current().code() == "de") return CowText::borrowed(label);
  // Lowers every letter, not just the first: "Open File" becomes "open file".
  return CowText::owned(lower_case(label));
}

std::string upper_case(std::string_view text) { return case_mapped(text, ucasemap_utf8ToUpper); }

// A label with a name in it cannot be a catalogue key as a whole. The known English prefix is cut
// off, its template translated and the name put back untranslated: "Import a.pdf" looks up "Import
// {name}".
std::string action_label(std::string_view label) {
  if (auto rest = after_prefix(label, "Insert pages from ")) {
    return fmt(i18n::t("Insert pages from {name}"), {{"name", *rest}});
  }
  if (auto rest = after_prefix(label, "Fill in ")) {
    return fmt(i18n::t("Fill in {name}"), {{"name", *rest}});
  }
  if (auto rest = after_prefix(label, "Set the image of ")) {
    return fmt(i18n::t("Set the image of {name}"), {{"name", *rest}});
  }
  if (auto rest = after_prefix(label, "Edit script of ")) {
    return fmt(i18n::t("Edit script of {name}"), {{"name", *rest}});
  }
  if (auto rest = after_prefix(label, "Import ")) {
    return fmt(i18n::t("Import {name}"), {{"name", *rest}});
  }
  // Here the name is itself translated, but only for known properties. Others fall through to a
  // lookup of the whole label.
  if (auto rest = after_prefix(label, "Change ")) {
    if (auto property = property_name(*rest)) {
      return fmt(i18n::t("Change {key}"), {{"key", *property}});
    }
  }
  return std::string(i18n::t(label));
}

// The prefixes end in a space, so a bare "Undo" is not a step and is looked up like any other
// label.
std::string command_label(std::string_view label) {
  if (auto action = after_prefix(label, "Undo ")) {
    return compose_step(*action, i18n::translation("Undo {action}"), i18n::t("Undo"));
  }
  if (auto action = after_prefix(label, "Redo ")) {
    return compose_step(*action, i18n::translation("Redo {action}"), i18n::t("Redo"));
  }
  return std::string(i18n::t(label));
}

// An entry for the id wins over the label, so a catalogue can word one menu item differently from
// others with the same English text.
std::string menu_label(std::string_view id, std::string_view label) {
  if (auto hit = current_catalog().id(id)) return std::string(*hit);
  return command_label(label);
}

}  // namespace tavrel::ui::i18n
