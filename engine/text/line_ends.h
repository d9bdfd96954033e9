// The two ways the line files treat line ends.
//
// kCrLf, the default: only CR ends a line (a LF right after it goes with
// it), and every line is written back ended by CR LF, a last line without
// an end included. kKeep: LF, CR LF and CR each end a line, and every line
// is written back with the end it had; a last line without an end stays so.
#pragma once

namespace quillane {

enum class LineEnds { kCrLf, kKeep };

}  // namespace quillane
