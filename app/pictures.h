#pragma once

#include <QIcon>

class QPainter;

// The window icon and the pictures of the picture buttons, drawn in code so they scale cleanly.
namespace pictures {

// Every picture is drawn on a canvas of this many pixels a side and scaled from there.
constexpr int CanvasSize = 32;

// The program's own picture: the window icon, and the installed icons made from it at build time.
void DrawAppIcon(QPainter &p);
QIcon AppIcon();
QIcon Connect();    // plug going into a socket
QIcon Disconnect(); // plug pulled out, red cross
QIcon OpenFolder();
QIcon SaveDisk();
QIcon TimingsTable();
QIcon Exit();

} // namespace pictures
