# The Windows packages, made by cpack in build-windows: a zip to unpack anywhere, and an
# installer for the current user (filled in below).
