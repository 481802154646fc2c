// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

namespace Mivo {

// Gives the new file `to` what the file it replaces, `from` (any descriptor, O_PATH too), has:
// its group, its owner where the caller may give the file away, its permissions and its
// extended attributes, access control lists among them, but none of the security labels
// (capabilities among them) that the system gives a file itself. Answers 0, or the errno of an
// access control list or a group that could not be carried over: the new file must not be open
// to more users.
int CarryAttributes(int from, int to);

// Whether the caller can give a file of its own the group `group`: as root, or as a member.
bool CanGiveGroup(gid_t group);

// Whether a file of mode `mode` that passed to another group would be open to more users: its
// group may do what others may not, or others what its group may not (0606 shuts the group out).
bool GroupMatters(mode_t mode);

// Gives `to` the permissions that a new file gets (0666 less the umask); answers 0 or errno.
int GiveNewFileMode(int to);

}  // namespace Mivo
