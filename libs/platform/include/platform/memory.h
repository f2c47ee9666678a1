// Giving memory back to the system while the allocation that holds it stays.
#pragma once

namespace tavrel::platform {

// The whole pages within [from, to) go back to the system: memory the caller
// owns and whose contents it no longer needs, such as the room a large
// buffer no longer uses at its end. Touched again, they read as zeros.
void release_pages(const void* from, const void* to);

// Asks that the whole 2 MiB pages within [from, to) be given as such when
// first touched: a fresh block of several mebibytes then costs a fault for
// each 2 MiB instead of each 4 KiB. Advice only: where the system gives no
// large pages the memory comes in small pages as before.
void ask_large_pages(const void* from, const void* to);

// What the process freed goes back to the system (malloc_trim), one caller
// at a time: threads that end side by side and each give back what they let
// go need not walk the allocator's arenas at once.
void give_back_freed();

// The program's own read-only segments (its code, constant tables and
// compiled-in data) stop counting as the process's memory until touched
// again: code and tables used only while starting are let go, and what runs
// later comes back from the system's file cache with a minor fault. Shared
// libraries and written pages (relocated data, variables) are left alone.
void let_go_of_program_pages();

}  // namespace tavrel::platform
