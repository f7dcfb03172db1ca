#pragma once

// The one road by which generated texts for outside tools (query files, prover modules, loss
// programs) leave the system: an optional generated-file header in the format's comment style,
// then standard output or a file.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Platform/Doc.hpp"
#include "Prelude/IO.hpp"

namespace quorlan {

class Logger;

// The document with the five-line generated-file header in front, each header line a comment of
// its own in the format's style, then a line break (and an empty line when the format asks for
// one). Without a format, the document unchanged.
platform::Doc prependfileHeader(const platform::Doc& doc, const std::optional<ExternalOutputFormat>& format);

// Lays out the document (with its header when a format is given). Without a path: the text and
// one newline on standard output, nothing logged. With a path: logs "Creating file: <path>" at
// MinDetail, creates the path's folder with its missing parents, then truncates or creates the
// file and writes the text in place, with no newline added. A failure to create the folder or to
// open or write the file throws std::filesystem::filesystem_error carrying the operating system's
// error.
void writeResultToFile(StdIO& io, Logger& logger, const std::optional<ExternalOutputFormat>& format,
                       const std::optional<std::filesystem::path>& path, const platform::Doc& doc);

// As writeResultToFile for a document that is plain text: the same bytes as for
// `platform::text(text)`, without building and laying out a document of it.
void writeTextToFile(StdIO& io, Logger& logger, const std::optional<ExternalOutputFormat>& format,
                     const std::optional<std::filesystem::path>& path, std::string_view text);

// As writeTextToFile for the text that is the pieces one after another: a file is written with
// gathered writes, without joining the pieces first.
void writeTextPiecesToFile(StdIO& io, Logger& logger, const std::optional<ExternalOutputFormat>& format,
                           const std::optional<std::filesystem::path>& path, std::span<const std::string> pieces);

// As writeResultToFile with a path (same log line, folder creation and bytes), but the file is
// written to a temporary file beside it and renamed over it, so that a failed or killed run never
// leaves a part of it under its name. For files that a later step trusts to be complete.
void writeResultToFileReplacing(Logger& logger, const std::optional<ExternalOutputFormat>& format,
                                const std::filesystem::path& path, const platform::Doc& doc);

// As writeResultToFileReplacing for a document that is plain text: the same bytes as for
// `platform::text(text)`, without building and laying out a document of it.
void writeTextToFileReplacing(Logger& logger, const std::optional<ExternalOutputFormat>& format,
                              const std::filesystem::path& path, std::string_view text);

}  // namespace quorlan
