// Files whose page tree MuPDF refuses (a cycle, a /Count that the tree
// does not bear out, nodes it cannot read) while the object layer finds the
// pages: MuPDF is handed the object layer's full rewrite of the file, made
// in memory with a page tree rebuilt from those pages. The source bytes are
// never changed; the copy serves drawing, text and inspection only.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "page_tree_copy.h"
#include "platform/guarded.h"
#include "render/interpreter.h"

namespace tavrel::render {
namespace {

// One copy per source buffer and password, while the source lives: the
// inspection, the render pool and its workers and one-off renders of a
// document all open the same bytes.
class CopyCache {
 public:
  cos::SharedBuffer get(const cos::SharedBuffer& source, const std::string& password) {
    return entries_.with([&](std::vector<Entry>& entries) {
      std::erase_if(entries, [](const Entry& e) { return e.source.expired(); });
      for (const Entry& e : entries) {
        if (e.source.lock() == source && e.password == password) return e.copy;
      }
      Entry entry{source, password, nullptr};
      try {
        entry.copy = rebuilt_copy(source, password);
      } catch (...) {
        // The object layer could not do better: no copy.
      }
      if (entries.size() >= kKept) entries.erase(entries.begin());
      entries.push_back(entry);
      return entry.copy;
    });
  }

 private:
  struct Entry {
    std::weak_ptr<const cos::ByteStore> source;
    std::string password;
    // Null when the object layer found no page either.
    cos::SharedBuffer copy;
  };
  static constexpr std::size_t kKept = 16;
  platform::Guarded<std::vector<Entry>> entries_;
};

// The copy's document, telling that its page tree was rebuilt.
class RebuiltDocument final : public Document {
 public:
  explicit RebuiltDocument(std::shared_ptr<const Document> inner) : inner_(std::move(inner)) {}

  std::size_t page_count() const override { return inner_->page_count(); }
  bool page_tree_damaged() const override { return inner_->page_tree_damaged(); }
  bool page_tree_rebuilt() const override { return true; }
  PageGeometry page(std::size_t index) const override { return inner_->page(index); }
  PdfVersion version() const override { return inner_->version(); }
  std::unique_ptr<RenderCache> new_cache() const override { return inner_->new_cache(); }
  void trim() const override { inner_->trim(); }
  void render(RenderCache& cache, std::size_t index, const InterpreterSettings& settings,
              const RasterTarget& target) const override {
    inner_->render(cache, index, settings, target);
  }
  std::optional<PageText> extract_text(std::size_t index, const InterpreterSettings& settings) const override {
    return inner_->extract_text(index, settings);
  }
  std::optional<text::RecordedPage> record_text(std::size_t index, const InterpreterSettings& settings) const override {
    return inner_->record_text(index, settings);
  }

 private:
  std::shared_ptr<const Document> inner_;
};

class RebuildingInterpreter final : public Interpreter {
 public:
  explicit RebuildingInterpreter(std::shared_ptr<const Interpreter> inner) : inner_(std::move(inner)) {}

  std::expected<std::shared_ptr<const Document>, ParseFailure> open(cos::SharedBuffer bytes,
                                                                    std::string_view password) const override {
    return rebuilt_if_needed(bytes, password, inner_->open(bytes, password));
  }
  std::expected<std::shared_ptr<const Document>, ParseFailure> open_walked(cos::SharedBuffer bytes,
                                                                           std::string_view password,
                                                                           std::size_t walked) const override {
    return rebuilt_if_needed(bytes, password, inner_->open_walked(bytes, password, walked));
  }
  // A file this program encrypted has the page tree it wrote.
  std::expected<std::shared_ptr<const Document>, ParseFailure> open_encrypted(
      cos::SharedBuffer bytes, const Encryption& encryption, std::optional<std::size_t> walked) const override {
    return inner_->open_encrypted(std::move(bytes), encryption, walked);
  }

 private:
  std::expected<std::shared_ptr<const Document>, ParseFailure> rebuilt_if_needed(
      const cos::SharedBuffer& bytes, std::string_view password,
      std::expected<std::shared_ptr<const Document>, ParseFailure> first) const {
    if (first && !(*first)->page_tree_damaged() && (*first)->page_count() > 0) return first;
    // A password or encryption failure is the file's answer, not damage.
    if (!first && first.error().kind != ParseFailure::Kind::Structure) return first;
    const cos::SharedBuffer copy = copies_.get(bytes, std::string(password));
    if (!copy) return first;
    auto second = inner_->open(copy, "");
    if (!second || (*second)->page_count() == 0) return first;
    if (first && (*first)->page_count() > (*second)->page_count()) return first;
    return std::make_shared<const RebuiltDocument>(std::move(*second));
  }

  std::shared_ptr<const Interpreter> inner_;
  mutable CopyCache copies_;
};

class WalkedInterpreter final : public Interpreter {
 public:
  WalkedInterpreter(std::shared_ptr<const Interpreter> inner, const cos::SharedBuffer& bytes, std::size_t pages)
      : inner_(std::move(inner)), bytes_(bytes), pages_(pages) {}

  std::expected<std::shared_ptr<const Document>, ParseFailure> open(cos::SharedBuffer bytes,
                                                                    std::string_view password) const override {
    // The same owner, not an address a later buffer may take.
    const bool walked = bytes && !bytes_.owner_before(bytes) && !bytes.owner_before(bytes_);
    return walked ? inner_->open_walked(std::move(bytes), password, pages_) : inner_->open(std::move(bytes), password);
  }
  std::expected<std::shared_ptr<const Document>, ParseFailure> open_walked(cos::SharedBuffer bytes,
                                                                           std::string_view password,
                                                                           std::size_t walked) const override {
    return inner_->open_walked(std::move(bytes), password, walked);
  }
  std::expected<std::shared_ptr<const Document>, ParseFailure> open_encrypted(
      cos::SharedBuffer bytes, const Encryption& encryption, std::optional<std::size_t> walked) const override {
    const bool same = bytes && !bytes_.owner_before(bytes) && !bytes.owner_before(bytes_);
    return inner_->open_encrypted(std::move(bytes), encryption, same ? std::optional<std::size_t>(pages_) : walked);
  }

 private:
  std::shared_ptr<const Interpreter> inner_;
  std::weak_ptr<const cos::ByteStore> bytes_;
  std::size_t pages_;
};

}  // namespace

std::shared_ptr<const Interpreter> walked_interpreter(std::shared_ptr<const Interpreter> inner,
                                                      const cos::SharedBuffer& bytes, std::size_t pages) {
  return std::make_shared<const WalkedInterpreter>(std::move(inner), bytes, pages);
}

std::shared_ptr<const Interpreter> pdf_interpreter() {
  static const auto interpreter = std::make_shared<const RebuildingInterpreter>(mupdf_interpreter());
  return interpreter;
}

}  // namespace tavrel::render
