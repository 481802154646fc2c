# SPDX-License-Identifier: MIT
# Read by cpack before it makes the packages. Each package's description starts with a synopsis
# of its own: the project's summary, which CPack would put before every package's description,
# is left out.
unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
