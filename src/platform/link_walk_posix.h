// Following a symbolic link one link at a time. Its text is taken apart here, never handed to
// the kernel whole: each part is opened without following (O_NOFOLLOW, O_PATH for a directory),
// so that every link met on the way, and not only the first, is held to the link rule against
// what it points at. A link in the middle of a text points at the directory it leads to, the
// last one at what the whole text ends at.
#pragma once

#include <sys/stat.h>

// Links one walk follows at most: the first and every link that the texts after it meet.
inline constexpr int kLinksFollowedMax = 8;

// What the link open as link_fd (with its status link) in dir points at, opened with flags: a
// directory's O_PATH | O_DIRECTORY, or a file's open, which never has O_PATH. -1 with errno set:
// ELOOP where the rule refuses a link on the way, or where more than kLinksFollowedMax are met.
// The text is the one of the link open, so a link put in its place meanwhile is never followed.
int LinkFollow(int dir_fd, int link_fd, const struct stat& link, int flags);
