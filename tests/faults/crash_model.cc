#include "faults/crash_model.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <unordered_set>

namespace {

using Names = std::map<std::string, int>;
using Dirs = std::map<unsigned long long, Names>;

// A traced call with its inode numbers turned into files of the model.
struct Step {
  enum Kind { Name, Write, Truncate, SyncFile, SyncDir, SyncAll, Attr, None };
  Kind What = None;
  // Name: the directory's change, NAME2 set (created, linked or moved there) or, without
  // NAME2, NAME removed where it still holds the file.
  unsigned long long Dir = 0;
  std::string From;  // a rename's old name
  std::string To;    // the name set, or the name removed
  bool Removes = false;
  int File = -1;
  long long Offset = 0;  // Write: where; Truncate: the size
  std::string Bytes;
  unsigned Mode = 0;
};

std::string Unescape(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '%' && i + 2 < name.size()) {
      out += static_cast<char>(std::stoi(name.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += name[i];
    }
  }
  return out;
}

std::string FromHex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

// The trace as steps, each inode number taken for the file it held at that point: a name made
// anew is a new file even where the number was another file's before.
bool ParseSteps(const CrashStart& start, const std::string& trace, std::vector<Step>& steps,
                std::vector<CrashFile>& files, std::string& error) {
  files = start.Tree.Files;
  std::map<unsigned long long, int> file_of = start.FileOfIno;
  auto file_for = [&](unsigned long long ino) {
    auto found = file_of.find(ino);
    if (found != file_of.end()) return found->second;
    // A file outside the watched directories (the lock beside the control file).
    files.push_back({});
    return file_of[ino] = static_cast<int>(files.size()) - 1;
  };
  auto watched = [&](unsigned long long dir) { return start.Tree.Dirs.count(dir) != 0; };
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string op;
    fields >> op;
    Step step;
    if (op == "create") {
      std::string name;
      unsigned long long ino = 0;
      fields >> step.Dir >> name >> ino >> std::oct >> step.Mode;
      files.push_back({"", step.Mode});
      step.File = file_of[ino] = static_cast<int>(files.size()) - 1;
      step.To = Unescape(name);
      if (watched(step.Dir)) step.What = Step::Name;
    } else if (op == "link" || op == "rename") {
      unsigned long long dir2 = 0, ino = 0;
      std::string from, to;
      fields >> step.Dir >> from >> dir2 >> to >> ino;
      if (watched(step.Dir) || watched(dir2)) {
        if (dir2 != step.Dir) {
          error = "a name taken from one directory to another: " + line;
          return false;
        }
        step.What = Step::Name;
      }
      step.File = file_for(ino);
      if (op == "rename") step.From = Unescape(from);
      step.To = Unescape(to);
    } else if (op == "unlink") {
      std::string name;
      unsigned long long ino = 0;
      fields >> step.Dir >> name >> ino;
      step.File = file_for(ino);
      step.To = Unescape(name);
      step.Removes = true;
      if (watched(step.Dir)) step.What = Step::Name;
    } else if (op == "write") {
      unsigned long long ino = 0;
      std::string hex;
      fields >> ino >> step.Offset >> hex;
      step.What = Step::Write;
      step.File = file_for(ino);
      step.Bytes = FromHex(hex);
    } else if (op == "trunc") {
      unsigned long long ino = 0;
      fields >> ino >> step.Offset;
      step.What = Step::Truncate;
      step.File = file_for(ino);
    } else if (op == "fsync" || op == "fdatasync") {
      unsigned long long ino = 0;
      fields >> ino;
      step.What = Step::SyncFile;
      step.File = file_for(ino);
    } else if (op == "fsyncdir") {
      fields >> step.Dir;
      step.What = Step::SyncDir;
    } else if (op == "syncfs") {
      step.What = Step::SyncAll;
    } else if (op == "sync_file_range" || op == "chown") {
      // Writes out a range without making it durable; an owner the model does not vary.
    } else if (op == "chmod") {
      unsigned long long ino = 0;
      fields >> ino >> std::oct >> step.Mode;
      step.What = Step::Attr;
      step.File = file_for(ino);
    } else {
      error = "a call the model does not know: " + line;
      return false;
    }
    if (!fields && op != "syncfs" && op != "sync_file_range") {
      error = "a trace line cut short: " + line;
      return false;
    }
    steps.push_back(step);
  }
  return true;
}

void Apply(const Step& step, Names& names) {
  if (step.Removes) {
    auto found = names.find(step.To);
    if (found != names.end() && found->second == step.File) names.erase(found);
    return;
  }
  names[step.To] = step.File;
  if (!step.From.empty()) {
    auto found = names.find(step.From);
    if (found != names.end() && found->second == step.File) names.erase(found);
  }
}

void ApplyData(const Step& step, std::string& data) {
  if (step.What == Step::Truncate) {
    data.resize(static_cast<std::size_t>(step.Offset));
    return;
  }
  std::size_t end = static_cast<std::size_t>(step.Offset) + step.Bytes.size();
  if (data.size() < end) data.resize(end);
  data.replace(static_cast<std::size_t>(step.Offset), step.Bytes.size(), step.Bytes);
}

// What a file may hold after a crash: its content at its last sync, the rest of the bytes of
// its content at the crash cut by half, or that whole content.
std::vector<std::string> ContentChoices(const std::string& durable, const std::string& whole) {
  std::vector<std::string> choices = {durable};
  std::size_t same = 0;
  while (same < durable.size() && same < whole.size() && durable[same] == whole[same]) ++same;
  std::string cut = whole.substr(0, same + (whole.size() - same) / 2);
  if (cut != durable) choices.push_back(cut);
  if (whole != durable && whole != cut) choices.push_back(whole);
  return choices;
}

// Every state of the names that the crash may have kept, given what is durable and what is
// pending in each watched directory.
std::vector<Dirs> NameChoices(CrashModel model, const Dirs& durable,
                              const std::map<unsigned long long, std::vector<Step>>& pending,
                              const std::vector<Step>& in_order, std::string& error) {
  std::vector<Dirs> out;
  if (model == CrashModel::Ordered) {
    Dirs dirs = durable;
    out.push_back(dirs);
    for (const Step& step : in_order) {
      Apply(step, dirs[step.Dir]);
      out.push_back(dirs);
    }
    return out;
  }
  // Weak: the product of each directory's own choices, every subset of its pending changes.
  out.push_back(durable);
  for (const auto& [dir, steps] : pending) {
    if (steps.size() > 20) {
      error = "more than 20 changes pending in one directory";
      return {};
    }
    std::set<Names> kept;
    for (unsigned long mask = 0; mask < (1UL << steps.size()); ++mask) {
      Names names = durable.at(dir);
      for (std::size_t i = 0; i < steps.size(); ++i) {
        if (mask & (1UL << i)) Apply(steps[i], names);
      }
      kept.insert(names);
    }
    std::vector<Dirs> next;
    for (const Dirs& dirs : out) {
      for (const Names& names : kept) {
        Dirs with = dirs;
        with[dir] = names;
        next.push_back(with);
      }
    }
    out.swap(next);
  }
  return out;
}

}  // namespace

std::string CrashKey(const CrashTree& tree) {
  std::string key;
  for (const auto& [dir, names] : tree.Dirs) {
    key += std::to_string(dir) + ":\n";
    std::map<int, std::string> first_name;  // a file's first name: its other names link to it
    for (const auto& [name, file] : names) {
      key += name + '\0';
      auto [found, fresh] = first_name.emplace(file, name);
      if (fresh) {
        const CrashFile& content = tree.Files[static_cast<std::size_t>(file)];
        key += std::to_string(content.Mode) + '\0' + std::to_string(content.Data.size()) + '\0' +
               content.Data;
      } else {
        key += "=" + found->second;
      }
      key += '\n';
    }
  }
  return key;
}

CrashExploration ExploreCrashes(const CrashStart& start, const std::string& trace, CrashModel model,
                                long limit) {
  CrashExploration result;
  std::vector<Step> steps;
  std::vector<CrashFile> files;
  if (!ParseSteps(start, trace, steps, files, result.Error)) return result;

  std::vector<std::string> durable_data;  // per file, at its last sync
  for (const CrashFile& file : files) durable_data.push_back(file.Data);
  std::vector<CrashFile> whole = files;  // at the crash
  for (CrashFile& file : whole) file.Data.clear();
  for (std::size_t f = 0; f < start.Tree.Files.size(); ++f) whole[f] = start.Tree.Files[f];
  Dirs durable = start.Tree.Dirs;
  std::map<unsigned long long, std::vector<Step>> pending;  // per directory, in order
  std::vector<Step> in_order;                               // all directories
  auto commit_all = [&] {
    for (const Step& step : in_order) Apply(step, durable[step.Dir]);
    in_order.clear();
    pending.clear();
  };

  std::unordered_set<std::string> seen;
  for (std::size_t point = 0; point <= steps.size(); ++point) {
    ++result.Points;
    std::vector<Dirs> name_choices = NameChoices(model, durable, pending, in_order, result.Error);
    if (!result.Error.empty()) return result;
    for (const Dirs& dirs : name_choices) {
      std::vector<int> named;  // the files these names hold, each once
      for (const auto& [dir, names] : dirs) {
        for (const auto& [name, file] : names) {
          if (std::find(named.begin(), named.end(), file) == named.end()) named.push_back(file);
        }
      }
      std::vector<std::vector<std::string>> choices;
      for (int file : named) {
        choices.push_back(ContentChoices(durable_data[static_cast<std::size_t>(file)],
                                         whole[static_cast<std::size_t>(file)].Data));
      }
      std::vector<std::size_t> pick(named.size(), 0);
      for (;;) {
        if (++result.Combinations > limit) {
          result.Error = "more than " + std::to_string(limit) + " states to try";
          return result;
        }
        CrashTree tree;
        std::map<int, int> index;
        for (std::size_t i = 0; i < named.size(); ++i) {
          index[named[i]] = static_cast<int>(i);
          tree.Files.push_back(
              {choices[i][pick[i]], whole[static_cast<std::size_t>(named[i])].Mode});
        }
        for (const auto& [dir, names] : dirs) {
          Names& out = tree.Dirs[dir];
          for (const auto& [name, file] : names) out[name] = index[file];
        }
        if (seen.insert(CrashKey(tree)).second) result.States.push_back(std::move(tree));
        std::size_t i = 0;
        while (i < pick.size() && ++pick[i] == choices[i].size()) pick[i++] = 0;
        if (i == pick.size()) break;
      }
    }
    if (point == steps.size()) break;

    const Step& step = steps[point];
    switch (step.What) {
      case Step::Name:
        pending[step.Dir].push_back(step);
        in_order.push_back(step);
        break;
      case Step::Write:
      case Step::Truncate:
        ApplyData(step, whole[static_cast<std::size_t>(step.File)].Data);
        break;
      case Step::SyncFile:
        durable_data[static_cast<std::size_t>(step.File)] =
            whole[static_cast<std::size_t>(step.File)].Data;
        // A journal commits every change of names made so far with the file's.
        if (model == CrashModel::Ordered) commit_all();
        break;
      case Step::SyncDir:
        if (model == CrashModel::Ordered) {
          commit_all();
        } else {
          for (const Step& change : pending[step.Dir]) Apply(change, durable[step.Dir]);
          pending.erase(step.Dir);
          std::vector<Step> rest;
          for (const Step& change : in_order) {
            if (change.Dir != step.Dir) rest.push_back(change);
          }
          in_order.swap(rest);
        }
        break;
      case Step::SyncAll:
        for (std::size_t f = 0; f < whole.size(); ++f) durable_data[f] = whole[f].Data;
        commit_all();
        break;
      case Step::Attr:
        whole[static_cast<std::size_t>(step.File)].Mode = step.Mode;
        break;
      case Step::None:
        break;
    }
  }

  // Everything kept: the tree the run left.
  commit_all();
  std::map<int, int> index;
  for (const auto& [dir, names] : durable) {
    for (const auto& [name, file] : names) {
      auto [found, fresh] = index.emplace(file, static_cast<int>(result.Final.Files.size()));
      if (fresh) result.Final.Files.push_back(whole[static_cast<std::size_t>(file)]);
      result.Final.Dirs[dir][name] = found->second;
    }
  }
  for (const auto& [dir, names] : start.Tree.Dirs) result.Final.Dirs[dir];
  return result;
}
