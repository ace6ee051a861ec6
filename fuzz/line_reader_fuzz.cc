// The text-file line reader over an in-memory file: whatever the bytes, the lines it hands
// out, joined again with their ends, give back every byte before the first Ctrl-Z. Lines read
// as views, whole or in pieces, are written on too, and must come out as they were handed over.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fakes/fake_dos.h"
#include "platform/text_file.h"
#include "platform/text_writer.h"

namespace {

// The text with each line end (CR LF, CR, LF) as one LF, up to the first Ctrl-Z.
void Normalise(const std::string& data, std::string& text) {
  text.clear();
  for (std::size_t i = 0; i < data.size() && data[i] != '\x1A'; ++i) {
    if (data[i] == '\r') {
      text += '\n';
      if (i + 1 < data.size() && data[i + 1] == '\n') ++i;
    } else {
      text += data[i];
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  // The texts and files are kept from input to input, with the room they have grown.
  static std::string data, joined, line, written, expected;
  static TextFile file;
  static TextWriter out;
  // The first byte may push the rest up against the end of the reader's first buffer, so
  // that line ends split across two reads are tried too, or up against the end of the first
  // line's head, so that line ends fall on either side of it.
  data.clear();
  if (bytes[0] & 0x80) {
    data.assign(TextBufferSize - (bytes[0] & 0x07), 'p');
  } else if (bytes[0] & 0x20) {
    data.assign(TextLineHead - 18 - (bytes[0] & 0x07), 'p');
    data.insert(0, "HEAD.ZIP      [ 1");
  }
  data.append(reinterpret_cast<const char*>(bytes) + 1, size - 1);

  FakeLogOff = true;
  FakeReset();
  FakeFiles[FakeKey("IN.TXT")].Data = data;
  TextAssign(file, "IN.TXT");
  if (TextResetSoft(file) != 0) std::abort();
  // The lines read, each but the first after an LF.
  joined.clear();
  written.clear();
  std::size_t lines = 0;
  std::string_view view;
  // Half the inputs are read as views into the reader's buffer and written on: whole, or a line
  // with a blank put in its middle;
  // the pieces of a long line before its last one as they come.
  bool views = (bytes[0] & 0x40) != 0;
  if (views) {
    TextAssign(out, "OUT.TXT");
    TextRewriteNew(out, file);
  }
  while (!TextEof(file)) {
    if (views) {
      line.clear();
      for (bool first = true;; first = false) {
        TextReadLine(file, view);
        // Pieces stay small, and a line that goes on begins with its head.
        if (view.size() > TextLineHead + TextBufferSize) std::abort();
        if (first && file.LineGoesOn && view.size() <= TextLineHead) std::abort();
        line.append(view);
        if (!file.LineGoesOn) break;
        TextWrite(out, view);
        written.append(view);
      }
      if (view.size() % 2 == 1) {
        std::string_view head = view.substr(0, view.size() / 2);
        std::string_view tail = view.substr(view.size() / 2);
        for (std::string_view part : {head, std::string_view(" "), tail}) TextWrite(out, part);
        written.append(head).append(" ").append(tail);
      } else {
        TextWrite(out, view);
        written.append(view);
      }
      TextWrite(out, "\r\n");
      written.append("\r\n");
    } else {
      TextReadLine(file, line);
    }
    if (lines++ > 0) joined += '\n';
    joined += line;
    if (lines > data.size() + 1) std::abort();  // no line without a byte consumed
  }
  TextClose(file);
  if (views) {
    TextClose(out);
    if (FakeFiles[FakeKey("OUT.TXT")].Data != written) std::abort();
  }

  Normalise(data, expected);
  if (!expected.empty() && expected.back() == '\n') joined += '\n';
  if (joined != expected) std::abort();

  return 0;
}
