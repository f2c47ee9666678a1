// A long edit run off the session's thread: made there (Session::edit_job)
// from a copy of the document, run on any one thread, and taken in there
// again (Session::finish_job) as one undo step, all of it or nothing. The
// open document is never touched while it runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cos/document.h"
#include "engine/edit.h"
#include "engine/edit_ctx.h"
#include "engine/session.h"
#include "organize/pages.h"

namespace tavrel::engine {

class EditJob {
 public:
  EditJob(EditJob&&) = default;
  EditJob& operator=(EditJob&&) = default;

  // Runs the edit on the copy and reads what the refresh after it would
  // read. Once; the session must outlive the run, which reads only its
  // features meanwhile.
  void run();
  bool ran() const { return ran_.has_value(); }
  DocId doc() const { return id_; }
  const Edit* edit() const { return edit_ ? &*edit_ : nullptr; }

 private:
  friend class Session;
  EditJob() = default;

  Session* session_ = nullptr;
  DocId id_;
  std::uint64_t revision_ = 0;
  EditCtx ctx_;
  std::string name_;
  // The overview is read on the worker only for a document without a
  // password, so that no copy of one leaves the session.
  bool read_overview_ = false;
  SharedFields listed_;
  std::optional<cos::Document> work_;
  std::optional<organize::PageTreeShape> page_tree_;
  std::optional<Edit> edit_;
  std::optional<EditResult<>> ran_;
  cos::SharedBuffer bytes_;
  std::optional<DocInfo> inspected_;
  SharedFields fields_;
};

}  // namespace tavrel::engine
