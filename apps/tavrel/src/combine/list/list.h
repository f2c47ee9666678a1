// The combine page's list as the rest of the window changes it: its undo
// history, order and parts, adding files and folders, closing and showing
// the page, and combining the list into one new document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "app/room_context.h"
#include "files/files.h"
#include "ui/context.h"

namespace tavrel::desktop {

// The list's types (combine/list/combine_tab.h), known here by name only, so
// that the window around the page builds without them.
struct CombineFile;
struct CombineTab;
namespace combine_ui {
struct Snapshot;
enum class SortKey : std::uint8_t;
}  // namespace combine_ui

namespace asks {
// The passwords of these combine files: the unlock prompt opens at `at`.
struct CombinePasswords {
  std::vector<std::uint64_t> ids;
  ui::Vec2 at;
};
}  // namespace asks

namespace combine_ui {

struct CombineAction;
struct Part;

// The list, selection and sort as an undo step would restore them.
Snapshot snapshot(const CombineTab& tab);
// Pushes an undo step (the newest 100 are kept) and empties redo.
void push_undo(CombineTab& tab, Snapshot snapshot);
// Records the state before a change as one undo step.
void record(CombineTab& tab);
// Undo or redo on the list.
void history_step(RoomContext cx, bool back);
// Reorders the list by the key (problems, notes and clean files for
// Warnings), names breaking ties; records nothing itself.
void sort(CombineTab& tab, SortKey key, bool ascending);
// Moves the named files, in list order, to the gap before index `gap`.
void move_to_gap(CombineTab& tab, const std::set<std::uint64_t>& files, std::size_t gap);
std::vector<Part> parts(std::span<const CombineFile> files);
// Rebuilds the list from parts: pieces of one entry become clones with
// their own id and range.
void put_parts(CombineTab& tab, std::span<const Part> parts);
// The list indices of the selected files, ascending.
std::vector<std::size_t> selection(const CombineTab& tab);
// Drops the combine tab with its list and history.
void close_tab(RoomContext cx);
// The tab strip's close: at once when no file is listed, else after asking.
void ask_close(RoomContext cx);
// Brings the combine page to the front.
void show_page(RoomContext cx);

// What the window around the page reads of the combine tab (the
// application's `combine`): open, in front of the document tabs, waiting on
// its close prompt, and whether its history has a step back or forward.
struct TabFacts {
  bool open = false;
  bool shown = false;
  bool close_prompt = false;
  bool can_undo = false;
  bool can_redo = false;
};
TabFacts facts_of(const AppState<CombineTab>& tab);
// The tab strip's buttons: the combine tab opens and comes to the front, or
// (Home) leaves it.
void set_front(const AppState<CombineTab>& tab, bool front);

// The files, converted and assessed, become rows as one undo step; the page
// comes to the front.
void stage(RoomContext cx, std::vector<IncomingFile> files);
// The documents of these tab positions, as they are now, as one batch.
void add_open_documents(RoomContext cx, std::span<const std::size_t> positions);
// Asks for a folder and adds its files (and its subfolders').
void add_folder_dialog(RoomContext cx, bool subfolders);
// The PDFs, images and text files of a folder (and its subfolders, at most
// 1,000 files) become rows.
void add_folder(RoomContext cx, std::filesystem::path folder, bool subfolders);

// The page's one action of a frame.
void apply(RoomContext cx, CombineAction action);
// Joins the list into a new unsaved "Combined.pdf" and closes the tab;
// false, with the list kept, when nothing was combined.
bool staged(RoomContext cx);

}  // namespace combine_ui
}  // namespace tavrel::desktop
