// The console operations of a Windows console program, with stand-ins on other systems.
#pragma once

#include <string_view>

namespace kestrom::console {

enum class Encoding { utf8, gbk };

// The encoding the console shows texts in: GBK on Windows (the console's code page is left as it
// is), UTF-8 elsewhere.
Encoding text_encoding();

// Makes the window 30 columns by 16 lines where the console supports it.
void resize_window();

// @param title in the console's encoding
void set_title(std::string_view title);

// Shows `prompt` (where the system has no prompt of its own) and waits for a key press when a
// person is at the keyboard; with standard input redirected it goes straight on.
void pause(std::string_view prompt);

}  // namespace kestrom::console
