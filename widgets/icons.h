#pragma once
#include <QIcon>

// The program's pictures, drawn in code from one vector description each, so
// they stay sharp at every size and need no image files. Each icon holds
// pixmaps of 16, 24, 32, 48 and 64 pixels. Call them after the application
// object exists.
namespace icons {

// A floppy disk: save the proposal.
QIcon save();
// A printer with a sheet: print the proposal.
QIcon print();
// An identity card: the supplier's data.
QIcon supplier();
// A door with an arrow going out: leave the program.
QIcon exit();
// A check mark on a disk: accept and save a window's data.
QIcon confirm();
// A cross on a disk: close a window.
QIcon close();

// Preview navigation.
QIcon firstPage();
QIcon previousPage();
QIcon nextPage();
QIcon lastPage();

// Preview zoom: whole page, page width, closer, farther.
QIcon zoomPage();
QIcon zoomWidth();
QIcon zoomIn();
QIcon zoomOut();

// A printer with a gear: choose and set up the printer.
QIcon printerSetup();
// A sheet with a red "PDF" band: export to a PDF file.
QIcon exportPdf();
// The program's window icon: a priced sheet.
QIcon application();

} // namespace icons
