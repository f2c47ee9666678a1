// Moving form and comment data, and whole documents, between the open
// document and files chosen in file dialogs: merging data files into a
// spreadsheet, exporting and importing comments and form data, and the
// office exports. The chosen files are read and written on the window's
// thread when the answer comes.
#include "data/data_dialogs.h"

#include "app/room_context.h"
#include "files/editing.h"
#include "files/files.h"
#include "platform/excerpt.h"
#include "platform/files.h"
#include "platform/text.h"
#include "xfdf/data.h"

namespace tavrel::desktop {
namespace {

namespace i18n = ui::i18n;
using ui::file_dialog::Filter;

// For messages only: the conversion can lose characters, so files are opened and written through
// the path itself.
std::string shown_path(const std::filesystem::path& path) { return platform::utf8_lossy(path.native()); }

// `done` is the finished success message, composed by the caller before the write and shown only
// once the write has succeeded. A failure shows the error instead, with the path shortened, and
// nothing is retried.
void write_then_say(RoomContext cx, const std::filesystem::path& path, std::string_view bytes, std::string done) {
  if (auto written = editing::write_atomically(path, bytes); !written) {
    cx.notify(i18n::fmt(i18n::t("Couldn't write {name}: {e}"),
                        {{"name", platform::excerpt(shown_path(path))}, {"e", written.error().text()}}));
    return;
  }
  cx.notify(std::move(done));
}

std::string exported_to(const std::filesystem::path& path) {
  return i18n::fmt(i18n::t("Exported to {path}"), {{"path", shown_path(path)}});
}

}  // namespace

namespace data_files {

// The loops run one after the other, so the order of mixed suffixes matters: "a.PDF.pdf" loses
// ".pdf", then ".PDF", and gives "a", while "a.pdf.PDF" loses only ".PDF" and gives "a.pdf". A
// name that is just ".pdf" gives an empty stem.
std::string stem(std::string_view file_name) {
  while (file_name.ends_with(".pdf")) file_name.remove_suffix(4);
  while (file_name.ends_with(".PDF")) file_name.remove_suffix(4);
  return std::string(file_name);
}

// The case is kept as typed. "data.tar.csv" gives "csv"; "notes", "notes." and ".csv" all give an
// empty string.
std::string extension(const std::filesystem::path& path) {
  const std::string last = platform::utf8_lossy(path.filename().native());
  if (last == "..") return {};
  const std::size_t dot = last.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return last.substr(dot + 1);
}

// The fallback changes only the format, not the path: a file named "notes" is written as XFDF
// under that very name.
xfdf::Format format_of(const std::filesystem::path& path) {
  return xfdf::Format::from_extension(extension(path)).value_or(xfdf::Format::Xfdf);
}

std::vector<ui::file_dialog::Filter> export_filters(bool comments) {
  std::vector<Filter> filters{{"XFDF", {"xfdf"}}, {"FDF", {"fdf"}}};
  if (!comments) {
    filters.push_back({"XML", {"xml"}});
    filters.push_back({"CSV", {"csv"}});
    // Only this label is a word to translate; the other four are format names that read the same
    // in every language.
    filters.push_back({std::string(i18n::t("Text")), {"txt"}});
  }
  return filters;
}

void merge_dialog(RoomContext cx) {
  Ask request;
  request.kind = AskKind::OpenMany;
  request.title = std::string(i18n::t("Select data files to merge"));
  request.filters = {{std::string(i18n::t("Form data and PDF forms")), {"fdf", "xfdf", "pdf"}}};
  // The callback captures nothing and works with the context it is handed when the answer comes,
  // not with the one the dialog was opened from.
  cx.host.ask(std::move(request), std::nullopt, [](RoomContext cx, Paths paths) {
    std::vector<engine::DataFile> files;
    for (const std::filesystem::path& path : paths) {
      const std::string name = platform::utf8_lossy(path.filename().native());
      auto bytes = platform::read_file_bytes(path);
      // One unreadable file ends the whole merge, even if others were already read, so a
      // spreadsheet never silently lacks a chosen file.
      if (!bytes) {
        cx.notify(i18n::fmt(i18n::t("Couldn't read {name}: {e}"),
                            {{"name", platform::excerpt(name)}, {"e", files::read_error_text(bytes.error())}}));
        return;
      }
      files.push_back({name, std::make_shared<const cos::Buffer>(std::move(*bytes))});
    }
    if (!files.empty()) merge_files(cx, std::move(files));
  });
}

// Merges before asking for a place to save, so files that can't be merged give their error at once
// and no save dialog opens.
void merge_files(RoomContext cx, std::vector<engine::DataFile> files) {
  auto merged = engine::merge_data_files(files);
  if (!merged) return cx.notify(std::move(merged.error()));
  Ask request;
  request.kind = AskKind::Save;
  request.title = std::string(i18n::t("Save the spreadsheet"));
  request.filters = {{"CSV", {"csv"}}};
  request.file_name = "report.csv";
  cx.ask_one(std::move(request), std::nullopt,
             [csv = std::move(*merged), count = files.size()](RoomContext cx, std::filesystem::path path) {
               const std::string where = shown_path(path);
               write_then_say(cx, path, csv,
                              count == 1 ? i18n::fmt(i18n::t("Merged 1 file into {path}"), {{"path", where}})
                                         : i18n::fmt(i18n::t("Merged {n} files into {path}"),
                                                     {{"n", std::to_string(count)}, {"path", where}}));
             });
}

void export_dialog(RoomContext cx, bool comments, bool fields) {
  // Typing still in progress is committed before the export starts; if that is refused, no dialog
  // opens.
  if (!cx.host.commit_form_typing()) return;
  const engine::Document* doc = cx.document();
  if (doc == nullptr) return;
  Ask request;
  request.kind = AskKind::Save;
  request.title = std::string(comments ? i18n::t("Export comments") : i18n::t("Export form data"));
  request.filters = data_files::export_filters(comments);
  request.file_name = data_files::stem(doc->name) + ".xfdf";
  cx.ask_one(std::move(request), std::nullopt,
             [id = doc->id, comments, fields](RoomContext cx, std::filesystem::path path) {
               // Commits again, now by id, because more may have been typed while the dialog was
               // open. The data is exported only after this, so it reflects the document at the
               // time of the answer.
               if (!cx.host.commit_typing(id)) return;
               const xfdf::Format format = data_files::format_of(path);
               // The table formats hold form values only: a comments export in
               // one of them would write none of the comments.
               if (comments && format != xfdf::Format::Xfdf && format != xfdf::Format::Fdf) {
                 cx.notify(std::string(i18n::t("Comments can be exported as XFDF or FDF only")));
                 return;
               }
               auto bytes = cx.session.export_data(id, format.value, comments, fields);
               if (!bytes) return cx.notify(std::string(bytes.error().display()));
               write_then_say(cx, path, *bytes, exported_to(path));
             });
}

void import_dialog(RoomContext cx) {
  Ask request;
  request.kind = AskKind::OpenOne;
  request.title = std::string(i18n::t("Import data"));
  request.filters = {{std::string(i18n::t("Comment and form data")), {"xfdf", "fdf", "xml", "csv", "txt"}}};
  // Unlike the save dialogs, this one passes the active document along, which ties the answer to
  // it: the import changes a document and must not land in another.
  cx.ask_one(std::move(request), cx.active_doc(), [](RoomContext cx, std::filesystem::path path) {
    auto bytes = platform::read_file_bytes(path);
    if (!bytes) {
      cx.notify(i18n::fmt(i18n::t("Couldn't read {name}: {e}"), {{"name", platform::excerpt(shown_path(path))},
                                                                 {"e", files::read_error_text(bytes.error())}}));
      return;
    }
    (void)cx.host.apply_edit(engine::Edit::ImportData{platform::utf8_lossy(path.filename().native()),
                                                      std::make_shared<const cos::Buffer>(std::move(*bytes))});
  });
}

// The file's contents are made before the save dialog opens, so changes made while it is open are
// not in them; `export_dialog` does the opposite.
void export_office(RoomContext cx, std::uint8_t format) {
  static constexpr std::string_view kExtensions[] = {"docx", "html", "rtf"};
  // `format` indexes `kExtensions`, so only 0 to 2 may pass.
  if (format > 2) return;
  const std::string_view ext = kExtensions[format];
  const auto& office_exporter = cx.state<Exports>().office_exporter;
  // With no exporter set, the notice names the command, "export.docx" for format 0, and nothing
  // else happens.
  if (!office_exporter) {
    cx.notify(i18n::fmt(i18n::t("`{command}` {when}"),
                        {{"command", "export." + std::string(ext)}, {"when", i18n::t("is not available yet")}}));
    return;
  }
  if (!cx.host.commit_form_typing()) return;
  const engine::Document* doc = cx.document();
  if (doc == nullptr) return;
  auto bytes = office_exporter(*doc, format);
  if (!bytes) return cx.notify(std::move(bytes.error()));
  Ask request;
  request.kind = AskKind::Save;
  request.title = std::string(i18n::t("Export"));
  std::string label(ext);
  // Upper-cases ASCII letters without regard to the locale: "docx" becomes the filter label
  // "DOCX".
  for (char& c : label) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  request.filters = {{label, {std::string(ext)}}};
  request.file_name = data_files::stem(doc->name) + "." + std::string(ext);
  cx.ask_one(std::move(request), std::nullopt, [made = std::move(*bytes)](RoomContext cx, std::filesystem::path path) {
    write_then_say(cx, path, made, exported_to(path));
  });
}

}  // namespace data_files
}  // namespace tavrel::desktop
