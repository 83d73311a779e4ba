// Screenshots of the game window.  The root frame begins one on the
// screenshot key and takes it after the next frame was drawn.  For now both
// steps do nothing: the shots themselves come with their own module.
#pragma once

// Prepares a shot of the next drawn frame; without the interface, the frame
// is drawn with the interface hidden.
void UiScreenshotBegin(bool withInterface);
// Takes the prepared shot (after the frame was drawn).
void UiScreenshotTake();
