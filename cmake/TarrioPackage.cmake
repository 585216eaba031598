# The Debian package, made by `cpack -G DEB` in a release tree (see
# scripts/package.sh). A package from the sanitized test tree would depend on
# the sanitizer runtimes: build it from a tree configured without
# TARRIO_SANITIZE.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarrio)
set(CPACK_PACKAGE_VENDOR "Tarrio")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "break reminder for the Linux desktop")
set(CPACK_PACKAGE_DESCRIPTION "Tarrio lives in the system tray and counts down a work interval. When it
ends, a full-screen break covers every screen with your reminder messages and
a countdown; then the next interval starts. It pauses by hand, pauses while
you are away from the keyboard and keeps quiet during daily quiet hours.")
set(CPACK_PACKAGE_CONTACT "Tarrio developers <tarrio@invalid.invalid>")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# dpkg-shlibdeps finds the libraries the binary links; what it cannot see:
# the queue's INSERT ... RETURNING needs SQLite 3.35, Qt loads its platform
# and image plugins at run time, and the interface's Chinese texts need a
# CJK font.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libsqlite3-0 (>= 3.35), qt6-qpa-plugins, qt6-wayland, qt6-image-formats-plugins, libqt6svg6, fonts-noto-cjk")

include(CPack)
