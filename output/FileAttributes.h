// SPDX-License-Identifier: MIT
#pragma once

namespace Mivo {

// Gives the new file `to` what the file it replaces, `from` (any descriptor, O_PATH too), has:
// its group, its owner where the caller may give the file away, its permissions and its
// extended attributes, access control lists among them. Answers 0, or the errno of an access
// control list that could not be carried over: the new file must not be open to more users.
int CarryAttributes(int from, int to);

// Gives `to` the permissions that a new file gets (0666 less the umask); answers 0 or errno.
int GiveNewFileMode(int to);

}  // namespace Mivo
