#pragma once

#include <QIcon>

// The window icon and the pictures of the picture buttons, drawn in code so they scale cleanly.
namespace pictures {

QIcon AppIcon();
QIcon Connect();    // plug going into a socket
QIcon Disconnect(); // plug pulled out, red cross
QIcon OpenFolder();
QIcon SaveDisk();
QIcon TimingsTable();
QIcon Exit();

} // namespace pictures
