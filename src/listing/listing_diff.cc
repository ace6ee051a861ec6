// A listing is taken as `patch` takes it, in records that end at an LF; the run's own lines
// (ended by CR, LF or CR LF, the file by a Ctrl-Z) lie inside them. A record stays as it is
// only when it holds one line of the run's, ended by CR LF, whose counter needs no spacing.
// One pass finds the hunks; a hunk's header needs its counts before its lines, so each hunk is
// then read again twice, once for its old side and once for its new one, each reader going on
// from the hunk's start. Every reader keeps to one buffer, so no record or line is ever held
// whole.
#include "listing/listing_diff.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "display/status_window.h"
#include "listing/line_splitter.h"
#include "listing/space_counter.h"
#include "platform/console.h"

namespace {

constexpr std::int64_t kContext = 3;
// A gap of unchanged records this long ends a hunk, as `diff -u` ends one.
constexpr std::int64_t kHunkGap = 2 * kContext + 1;
// A record that ends within this many bytes is looked at whole before it is shown; the pass
// that finds the hunks tells for each longer one whether it changes.
constexpr std::size_t kView = TextBufferSize / 2;
static_assert(kView <= TextBufferSize);

enum class Show : std::uint8_t { Nothing, Context, Removed, Added };

// A reader of the listing's lines, and of its bytes from the Ctrl-Z on.
struct Cursor {
  LineSplitter Split;
  std::int64_t LookedAt = -1;  // the record whose change is known, by its offset
  bool LookedChanged = false;
};

std::int64_t PosOf(const Cursor& cursor) {
  return SplitOffset(cursor.Split);
}

// At least want bytes at hand from where the cursor stands, or all that are left; returns how
// many.
std::size_t Want(Cursor& cursor, std::size_t want) {
  LineSplitter& split = cursor.Split;
  // Checked: a block that cannot be read ends the rehearsal as it would end the run.
  while (split.Bytes.size() - split.At < want && SplitRead(split)) TickClock();
  return split.Bytes.size() - split.At;
}

// The next line of the run's, or piece of one; past the Ctrl-Z, of the old bytes.
bool NextPiece(Cursor& cursor, LinePiece& piece) {
  while (!SplitNext(cursor.Split, piece)) {
    if (!SplitRead(cursor.Split)) return false;
    TickClock();
  }
  return true;
}

// Hunks come in order, mostly close together: the next one often begins in the block held.
void SeekTo(Cursor& cursor, std::int64_t offset) {
  cursor.LookedAt = -1;
  SplitSeek(cursor.Split, offset);
}

const char* Find(const char* from, std::size_t size, char ch) {
  return static_cast<const char*>(std::memchr(from, ch, size));
}

struct RecordSeen {
  bool Changed = false;
  std::int64_t NewLines = 0;  // the run's lines that the record holds
  bool Long = false;          // it does not end within kView bytes
  std::int64_t Size = 0;      // its bytes, its LF included
};

void ShowOld(Show show, std::string_view bytes) {
  if (show == Show::Context || show == Show::Removed) ConWrite(StdOut, bytes);
}

// A line of the run's begins: written as Added shows it from its first piece, which holds the
// rule's head or the whole line.
void BeginNewLine(Show show, std::string_view first, RecordSeen& seen) {
  static SpacedLine spaced;  // its room is kept from line to line
  ++seen.NewLines;
  bool spaced_line = !first.empty() && first[0] != ' ' && SpaceCounter(first, spaced);
  seen.Changed |= spaced_line;
  if (show != Show::Added) return;
  ConWrite(StdOut, "+");
  if (spaced_line) {
    ConWrite(StdOut, spaced.Head);
    ConWrite(StdOut, spaced.Middle);
    ConWrite(StdOut, spaced.Tail);
  } else {
    ConWrite(StdOut, first);
  }
}

// Every line the run writes ends in CR LF: the CR is part of the line `patch` sees.
void EndNewLine(Show show) {
  if (show != Show::Added) return;
  ConWriteLine(StdOut, "\r");
}

// Passes over the record at the cursor, which holds at least one byte, writing it as show
// says: Context and Removed its bytes, Added the lines the run makes of it.
RecordSeen WalkRecord(Cursor& cursor, Show show) {
  RecordSeen seen;
  std::int64_t start = PosOf(cursor);
  if (show == Show::Context) ConWrite(StdOut, " ");
  if (show == Show::Removed) ConWrite(StdOut, "-");
  bool in_line = false;  // a line of the run's is begun and not ended
  bool has_lf = false;
  LinePiece piece;
  while (!has_lf && NextPiece(cursor, piece)) {
    ShowOld(show, piece.Text);
    if (piece.End == LineEnd::Cr || piece.End == LineEnd::CrLf) ShowOld(show, "\r");
    has_lf = piece.End == LineEnd::Lf || piece.End == LineEnd::CrLf;
    if (piece.PastEnd) {
      // The run keeps nothing from the Ctrl-Z on: these are only old bytes.
      seen.Changed = true;
      continue;
    }
    if (!piece.Text.empty()) {
      if (!in_line) {
        BeginNewLine(show, piece.Text, seen);
      } else if (show == Show::Added) {
        ConWrite(StdOut, piece.Text);
      }
      in_line = true;
    }
    if (piece.End == LineEnd::GoesOn) continue;
    // An empty line of the run's; never a null view, which a write may copy from.
    if (!in_line && piece.End != LineEnd::None) BeginNewLine(show, std::string_view("", 0), seen);
    if (in_line || piece.End != LineEnd::None) EndNewLine(show);
    in_line = false;
    // A bare CR or LF becomes CR LF; the last line, without a line end, gets one.
    seen.Changed |= piece.End != LineEnd::CrLf;
  }
  std::int64_t size = PosOf(cursor) - start;
  auto view = static_cast<std::int64_t>(kView);
  seen.Long = has_lf ? size > view : size >= view;
  seen.Size = size;
  if (show == Show::Context || show == Show::Removed) ConWriteLine(StdOut, "");
  if (show == Show::Removed && !has_lf) ConWriteLine(StdOut, "\\ No newline at end of file");
  return seen;
}

bool AtListingEnd(Cursor& cursor) {
  return Want(cursor, 1) == 0;
}

// The size of the record at the cursor when it ends within kView bytes, its LF included;
// 0 for a longer one.
std::size_t WholeRecordSize(Cursor& cursor, bool& has_lf) {
  std::size_t held = Want(cursor, kView);
  const char* bytes = cursor.Split.Bytes.data() + cursor.Split.At;
  const char* lf = Find(bytes, held < kView ? held : kView, '\n');
  has_lf = lf != nullptr;
  if (has_lf) return static_cast<std::size_t>(lf - bytes) + 1;
  return held < kView ? held : 0;
}

// Passes over the record at the cursor as WalkRecord does; a record held whole is written from
// the buffer as it stands, when it is shown at all. known is its size when the scan kept it.
void PassRecord(Cursor& cursor, Show show, std::size_t known) {
  bool has_lf = false;
  std::size_t size = 0;
  if (show == Show::Added) {
    size = 0;
  } else if (known != 0) {
    size = known;
    has_lf = Want(cursor, size) >= size && cursor.Split.Bytes[cursor.Split.At + size - 1] == '\n';
  } else {
    size = WholeRecordSize(cursor, has_lf);
  }
  if (size == 0) {
    (void)WalkRecord(cursor, show);
    return;
  }
  std::string_view record = cursor.Split.Bytes.substr(cursor.Split.At, size);
  (void)SplitPass(cursor.Split, size);
  if (show == Show::Nothing) return;
  ConWrite(StdOut, show == Show::Context ? " " : "-");
  ConWrite(StdOut, record.substr(0, size - has_lf));
  ConWriteLine(StdOut, "");
  if (show == Show::Removed && !has_lf) ConWriteLine(StdOut, "\\ No newline at end of file");
}

// An unchanged record passed while looking for changes.
struct Quiet {
  std::int64_t Offset = 0;
  std::int64_t OldLine = 0;
  std::int64_t NewLine = 0;
  bool InLongs = false;   // its change is told in the hunk's Longs
  std::int64_t Size = 0;  // 0 when it does not end within kView bytes
};

// Whether the first records of a hunk change, and their sizes, are kept, up to this many: past
// them a record is looked at again, and of the longer ones among them the hunk's Longs tell.
#if defined(QUANDEL_SMALL_BUFFERS)
constexpr std::size_t kKnownRecords = 8;  // the fuzz build's, so that every hunk goes past it
#else
constexpr std::size_t kKnownRecords = 1 << 16;
#endif

struct Hunk {
  std::int64_t Offset = 0;
  std::int64_t OldStart = 0;
  std::int64_t NewStart = 0;
  std::int64_t OldEnd = 0;  // past its last changed record, then past its trailing context
  std::int64_t NewEnd = 0;
  std::vector<bool> Changes;  // for each of its first kKnownRecords records
  // The size of each of them, 0 for one that does not end within kView bytes.
  std::vector<std::uint32_t> Sizes;
  std::vector<bool> Longs;  // for each record past them that does not end within kView
};

// Takes a record of the scan into the hunk.
void AddToHunk(Hunk& hunk, bool changed, bool is_long, std::int64_t size, bool& in_longs) {
  in_longs = false;
  if (hunk.Changes.size() < kKnownRecords) {
    hunk.Changes.push_back(changed);
    hunk.Sizes.push_back(is_long ? 0 : static_cast<std::uint32_t>(size));
  } else if (is_long) {
    hunk.Longs.push_back(changed);
    in_longs = true;
  }
}

// A reader of one side of a hunk: where it stands in the hunk's records.
struct HunkSide {
  Cursor* At = nullptr;
  std::size_t Record = 0;
  std::size_t NextLong = 0;
};

// Whether the side's next record changes: as the scan found it, or, past the records it kept,
// walked in the buffer without a read (or told by Longs for a longer one).
bool NextChanges(HunkSide& side, const Hunk& hunk) {
  if (side.Record < hunk.Changes.size()) return hunk.Changes[side.Record];
  Cursor& cursor = *side.At;
  if (cursor.LookedAt == PosOf(cursor)) return cursor.LookedChanged;
  bool has_lf = false;
  bool changed = false;
  if (WholeRecordSize(cursor, has_lf) != 0) {
    Cursor look = cursor;
    look.Split.File = nullptr;
    look.Split.More = false;
    changed = WalkRecord(look, Show::Nothing).Changed;
  } else {
    changed = hunk.Longs[side.NextLong++];
  }
  cursor.LookedAt = PosOf(cursor);
  cursor.LookedChanged = changed;
  return changed;
}

void PassNext(HunkSide& side, const Hunk& hunk, Show show) {
  PassRecord(*side.At, show, side.Record < hunk.Sizes.size() ? hunk.Sizes[side.Record] : 0);
  ++side.Record;
}

// "start,count" as `diff -u` writes a range: the count left out when 1, and an empty range
// named by the line before it.
std::string RangeText(std::int64_t start, std::int64_t count) {
  if (count == 1) return std::to_string(start);
  if (count == 0) return std::to_string(start - 1) + ",0";
  return std::to_string(start) + "," + std::to_string(count);
}

struct Sides {
  TextFile Old;
  TextFile New;
  Cursor OldAt;
  Cursor NewAt;
};

void WriteHunk(const Hunk& hunk, Sides& sides) {
  std::int64_t old_count = hunk.OldEnd - hunk.OldStart;
  std::int64_t new_count = hunk.NewEnd - hunk.NewStart;
  ConWriteLine(StdOut, "@@ -" + RangeText(hunk.OldStart, old_count) + " +" +
                           RangeText(hunk.NewStart, new_count) + " @@");
  // The pass that found the hunk counted its counters.
  std::int32_t counted = EntriesSpaced;
  SeekTo(sides.OldAt, hunk.Offset);
  SeekTo(sides.NewAt, hunk.Offset);
  HunkSide old_side{&sides.OldAt};
  HunkSide new_side{&sides.NewAt};
  auto records = static_cast<std::size_t>(old_count);
  // Each run of changed records shows its old lines, then its new ones, as `diff` shows them.
  while (old_side.Record < records) {
    while (old_side.Record < records && !NextChanges(old_side, hunk))
      PassNext(old_side, hunk, Show::Context);
    while (old_side.Record < records && NextChanges(old_side, hunk))
      PassNext(old_side, hunk, Show::Removed);
    while (new_side.Record < records && !NextChanges(new_side, hunk))
      PassNext(new_side, hunk, Show::Nothing);
    while (new_side.Record < records && NextChanges(new_side, hunk))
      PassNext(new_side, hunk, Show::Added);
  }
  EntriesSpaced = counted;
}

}  // namespace

std::string PatchName(const std::string& path) {
  bool plain = !path.empty();
  for (char ch : path) {
    auto code = static_cast<unsigned char>(ch);
    if (code <= 0x20 || code == 0x7F || ch == '"' || ch == '\\') plain = false;
  }
  if (plain) return path;
  std::string quoted = "\"";
  for (char ch : path) {
    auto code = static_cast<unsigned char>(ch);
    const char* escape = ch == '"'    ? "\\\""
                         : ch == '\\' ? "\\\\"
                         : ch == '\t' ? "\\t"
                         : ch == '\n' ? "\\n"
                         : ch == '\r' ? "\\r"
                                      : nullptr;
    if (escape != nullptr) {
      quoted += escape;
    } else if (code < 0x20 || code == 0x7F) {
      quoted += '\\';
      quoted += static_cast<char>('0' + (code >> 6));
      quoted += static_cast<char>('0' + ((code >> 3) & 7));
      quoted += static_cast<char>('0' + (code & 7));
    } else {
      quoted += ch;
    }
  }
  return quoted + "\"";
}

bool DiffListing(TextFile& listing, const std::string& path) {
  // Kept from listing to listing with their buffers, as the run keeps its files.
  static Sides sides;
  Cursor scan;
  SplitStart(scan.Split, listing, 0, true);
  std::int64_t old_line = 1;
  std::int64_t new_line = 1;
  // The unchanged records since the last change, the oldest first.
  Quiet quiet[kHunkGap];
  std::int64_t quiet_count = 0;
  bool in_hunk = false;
  bool headed = false;
  static Hunk hunk;
  auto end_hunk = [&] {
    // Its trailing context, the first of the quiet records; the rest may lead the next hunk.
    std::int64_t trailing = quiet_count < kContext ? quiet_count : kContext;
    hunk.OldEnd += trailing;
    hunk.NewEnd += trailing;
    for (std::int64_t i = trailing; i < quiet_count; ++i) {
      if (quiet[i].InLongs) hunk.Longs.pop_back();
    }
    auto records = static_cast<std::size_t>(hunk.OldEnd - hunk.OldStart);
    if (hunk.Changes.size() > records) hunk.Changes.resize(records);
    if (hunk.Sizes.size() > records) hunk.Sizes.resize(records);
    if (!headed) {
      headed = true;
      ConWriteLine(StdOut, "--- " + PatchName(path));
      ConWriteLine(StdOut, "+++ " + PatchName(path));
      for (TextFile* side : {&sides.Old, &sides.New}) {
        TextAssign(*side, listing.Name);
        TextReset(*side);
      }
      sides.OldAt = Cursor{};
      SplitStart(sides.OldAt.Split, sides.Old, 0, true);
      sides.NewAt = Cursor{};
      SplitStart(sides.NewAt.Split, sides.New, 0, true);
    }
    WriteHunk(hunk, sides);
    in_hunk = false;
  };
  while (!AtListingEnd(scan)) {
    Quiet at{PosOf(scan), old_line, new_line, false};
    RecordSeen seen = WalkRecord(scan, Show::Nothing);
    ++old_line;
    new_line += seen.NewLines;
    if (seen.Changed) {
      if (!in_hunk) {
        in_hunk = true;
        // Led by the quiet records just before it, up to kContext of them.
        std::int64_t first = quiet_count > kContext ? quiet_count - kContext : 0;
        const Quiet& lead = first < quiet_count ? quiet[first] : at;
        hunk.Offset = lead.Offset;
        hunk.OldStart = lead.OldLine;
        hunk.NewStart = lead.NewLine;
        hunk.Changes.clear();
        hunk.Sizes.clear();
        hunk.Longs.clear();
        for (std::int64_t i = first; i < quiet_count; ++i) {
          hunk.Changes.push_back(false);
          hunk.Sizes.push_back(static_cast<std::uint32_t>(quiet[i].Size));
        }
      }
      // The quiet records since the last change, if any, are the hunk's own.
      bool in_longs = false;
      AddToHunk(hunk, true, seen.Long, seen.Size, in_longs);
      hunk.OldEnd = old_line;
      hunk.NewEnd = new_line;
      quiet_count = 0;
      continue;
    }
    at.Size = seen.Long ? 0 : seen.Size;
    if (in_hunk) AddToHunk(hunk, false, seen.Long, seen.Size, at.InLongs);
    if (!in_hunk && quiet_count == kContext) {
      for (std::int64_t i = 1; i < kContext; ++i) quiet[i - 1] = quiet[i];
      --quiet_count;
    }
    quiet[quiet_count++] = at;
    if (in_hunk && quiet_count == kHunkGap) {
      end_hunk();
      for (std::int64_t i = 0; i < kContext; ++i) quiet[i] = quiet[kHunkGap - kContext + i];
      quiet_count = kContext;
    }
  }
  if (in_hunk) end_hunk();
  if (headed) {
    TextClose(sides.Old);
    TextClose(sides.New);
  }
  return headed;
}
