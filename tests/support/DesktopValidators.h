#pragma once

#include <QString>

/// The freedesktop validators the tests run on what Tarrio installs and
/// writes. Each returns an empty text when the file passes, else what the
/// tool said (or why it could not run), for QVERIFY2.
namespace DesktopValidators {

/// desktop-file-validate, which also fails on warnings it prints.
QString desktopFileProblems(const QString& path);

/// appstreamcli validate --no-net: never asks the network about URLs.
QString metainfoProblems(const QString& path);

} // namespace DesktopValidators
