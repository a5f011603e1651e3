// The console as the programs meet it: texts out, typed lines in, the window, the title and the
// pause, the command line, and how the program was started. Texts and names are UTF-8 here; a
// Windows console gets them as UTF-16, so they show on every code page.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrom::console {

enum class Stream { output, error };

// Writes UTF-8 text. On Windows a console shows it through the wide functions; redirected, it
// goes out as GBK (code page 936) with CR LF, byte for byte what a Chinese console shows.
// @return false when the write failed
bool write(Stream stream, std::string_view utf8);

// One line from standard input, without its line end, as UTF-8; nullopt at the end of the input.
// Nothing after the line end is consumed, so the rest stays for whoever reads standard input next.
// A line over `limit` bytes comes back cut to limit + 1 bytes (the rest of it is consumed).
// A byte-order mark before the first line is dropped (on Windows the lines are then UTF-8).
std::optional<std::string> read_line(std::size_t limit);

// The program's arguments as UTF-8, the program's own name first.
std::vector<std::string> arguments(int argc, char** argv);

// Whether the program has its console to itself: started by Explorer (a double-click or a file
// dropped on it) rather than from a command prompt. Never so outside Windows.
bool started_from_explorer();

// Makes the folder the program lives in the current directory.
void enter_program_folder();
// The folder the program lives in; empty where it cannot be told.
std::string program_folder();

// Makes the window 30 columns by 16 lines where the console supports it and the program has it
// to itself: a prompt's window, and what it holds, is left as it was.
void resize_window();

void set_title(std::string_view utf8);

// Puts back the title the window had before set_title, where the console keeps it.
void restore_title();

// Whether a name in single quotes is how this system's terminals paste a file (Linux: yes;
// Windows, where a single quote is an ordinary character of names: no).
bool names_may_be_single_quoted();

// Whether standard input is a console (or terminal) rather than a file or a pipe.
bool input_is_console();

// Shows `prompt` (where the system has no prompt of its own) and waits for a key press when a
// person is at the keyboard; with standard input redirected it goes straight on.
void pause(std::string_view prompt);

}  // namespace kestrom::console
