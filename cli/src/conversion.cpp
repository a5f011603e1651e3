// One file converted into another: the files opened, the conversion on its threads, and every
// failure put in words.
#include "kestrom/cli/conversion.hpp"

#include <memory>
#include <new>
#include <system_error>

#include "kestrom/background_sink.hpp"
#include "kestrom/convert.hpp"
#include "kestrom/decrypt_parallel.hpp"
#include "kestrom/platform/files.hpp"
#include "kestrom/platform/process.hpp"
#include "kestrom/threads.hpp"

namespace kestrom::cli {

namespace {

std::string_view reason_text(files::Reason reason) {
  using files::Reason;
  switch (reason) {
    case Reason::not_found:
      return text(Text::because_not_found);
    case Reason::no_such_folder:
      return text(Text::because_no_such_folder);
    case Reason::no_such_drive:
      return text(Text::because_no_such_drive);
    case Reason::permission_denied:
      return text(Text::because_permission_denied);
    case Reason::read_only:
      return text(Text::because_read_only);
    case Reason::in_use:
      return text(Text::because_in_use);
    case Reason::invalid_name:
      return text(Text::because_invalid_name);
    case Reason::path_too_long:
      return text(Text::because_path_too_long);
    case Reason::is_directory:
      return text(Text::because_directory);
    case Reason::disk_full:
      return text(Text::because_disk_full);
    case Reason::read_only_file_system:
      return text(Text::because_read_only_file_system);
    case Reason::link_loop:
      return text(Text::because_link_loop);
    case Reason::file_too_large:
      return text(Text::because_file_too_large);
    case Reason::directory_not_writable:
      return text(Text::because_directory_not_writable);
    case Reason::bad_descriptor:
      return text(Text::because_bad_descriptor);
    case Reason::not_open_for_reading:
      return text(Text::because_not_open_for_reading);
    case Reason::not_open_for_writing:
      return text(Text::because_not_open_for_writing);
    case Reason::broken_pipe:
      return text(Text::because_broken_pipe);
    case Reason::sticky_folder:
      return text(Text::because_sticky_folder);
    case Reason::is_device:
      return text(Text::because_device);
    case Reason::other:
      break;
  }
  return {};
}

std::string file_problem(const files::FileError& error, const std::string& file) {
  using files::Operation;
  using files::Reason;
  const Text what = error.operation == Operation::open   ? Text::cannot_open
                    : error.operation == Operation::read ? Text::cannot_read
                                                         : Text::cannot_write;
  return text(what, file).append(reason_text(error.reason));
}

std::optional<std::string> line_problem(const Outcome& outcome, const std::string& input) {
  if (outcome.fault == Fault::none) return std::nullopt;
  return text(refusal(outcome.fault), input, outcome.refused_line);
}

// Up to this many threads, the decryptor decodes on all of them, this one included, which waits
// for the blocks in order (decoding one meanwhile) and writes them itself: a writer thread would
// take turns with the decoders on the few processors there are. With more, the blocks come
// faster than this thread could write them between its waits.
constexpr unsigned kMostDecodersWithoutWriter = 4;

// One thread: the plain path. More: the output is written on a thread of its own while the
// input is converted, and cipher lines are decoded on all the other threads.
Outcome convert(ByteSource& source, ByteSink& sink, Direction direction, unsigned threads) {
  if (threads == 0) threads = default_threads(process::available_processors());
  if (threads == 1) {
    return direction == Direction::encrypt ? encrypt(source, sink) : decrypt(source, sink);
  }
  if (direction == Direction::decrypt && threads <= kMostDecodersWithoutWriter) {
    return decrypt_parallel(source, sink, threads);
  }
  std::optional<BackgroundSink> writer;
  try {
    // The decryptor's text is a sixth of its cipher: pieces of a block's size are enough.
    writer.emplace(
        sink, direction == Direction::encrypt ? BackgroundSink::kDefaultPiece : kDecodingBlock);
  } catch (const std::system_error&) {
    return convert(source, sink, direction, 1);  // no thread to be had; nothing is read yet
  } catch (const std::bad_alloc&) {
    return convert(source, sink, direction, 1);
  }
  const Outcome outcome = direction == Direction::encrypt
                              ? encrypt(source, *writer, nullptr, threads)
                              : decrypt_parallel(source, *writer, threads - 1);
  if (outcome.fault == Fault::none) writer->finish();
  return outcome;
}

ConversionReport failed(std::string error) {
  return {std::move(error), std::nullopt};
}

}  // namespace

ConversionReport convert_file(const Conversion& conversion) {
  const auto& [input, output, direction, streams, threads] = conversion;
  const bool standard_input = streams == Streams::dash_is_standard && input == "-";
  const bool standard_output = streams == Streams::dash_is_standard && output == "-";
  const std::string input_name = standard_input ? std::string(text(Text::standard_input)) : input;
  const std::string output_name =
      standard_output ? std::string(text(Text::standard_output)) : output;
  try {
    // The input is opened first, so a missing one is reported before anything is created.
    const auto source = standard_input ? std::make_unique<files::InputFile>(files::StandardStream{})
                                       : std::make_unique<files::InputFile>(input);
    const std::optional<files::FileId> in = source->id();
    const std::optional<files::FileId> out =
        standard_output ? files::standard_output_id() : files::file_id(output);
    // Only a file on disk can be lost this way; a terminal or /dev/null can be both.
    if (in && out && *in == *out && out->regular) return failed(text(Text::same_file, output_name));
    const auto sink = standard_output ? std::make_unique<files::OutputFile>(files::StandardStream{})
                                      : std::make_unique<files::OutputFile>(output);
    const Outcome outcome = convert(*source, *sink, direction, threads);
    if (outcome.fault != Fault::none) return failed(*line_problem(outcome, input_name));
    if (const auto cut = source->cut_short()) {
      return failed(
          text(Text::ctrl_z, input_name, outcome.converted_lines + (cut->mid_line ? 0 : 1)));
    }
    sink->commit();
    if (sink->attributes_lost()) return {std::nullopt, text(Text::attributes_lost, output_name)};
    return {};
  } catch (const std::bad_alloc&) {
    // The longest lines need the most memory; the output is discarded as on any failure.
    return failed(std::string(text(Text::out_of_memory)));
  } catch (const files::FileError& error) {
    // Opening and reading concern the input, writing the output.
    return failed(
        file_problem(error, error.operation == files::Operation::write ? output_name : input_name));
  }
}

}  // namespace kestrom::cli
