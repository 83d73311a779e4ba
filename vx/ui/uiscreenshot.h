// Screenshots of the game window.  The root frame begins a shot on the
// screenshot key and takes it after the next frame was drawn: that one frame
// is drawn at the highest scene detail, without the cursor and, when asked,
// without the interface.  The picture goes to the next free "vxNNN.jpg" in
// the folder "Screens" of the data folder ("vxNNN.bmp" with the bmp flag, or
// when the JPEG cannot be written), and the chat says where; a shot that
// cannot be read back or written leaves no file and says it failed.
#pragma once

// Prepares a shot of the next drawn frame; nothing while one is pending or
// while the frame system holds captures (FrameCaptureHold: private entries
// on the screen), and a shot taken under such a hold writes nothing.
void UiScreenshotBegin(bool withInterface);
// Takes the prepared shot and puts every setting back; nothing when no shot
// is pending.
void UiScreenshotTake();

// The next shot's path in "Screens" (created as needed): false, with path
// empty, when the folder cannot be made or every number is taken.
bool UiScreenshotMakePath(unsigned chars, wchar_t* path);
// Reads the back buffer and writes it to path, whose extension becomes
// ".bmp" when a BMP is written: false when nothing was written.
bool UiScreenshotWrite(unsigned chars, wchar_t* path);
