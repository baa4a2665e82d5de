// The text layout builders and measurers: CreateText strings (CreateTextLayout, MeasureText)
// and LoadText message sections (CreateMessageLayout, MeasureMessage) are laid out into rows
// of glyph sprites with their per-slot markers, or only measured, by one set of rules; the
// declarations of those four are in text/text_services.h.
//
// Lock: each of the four holds TextLock for its whole run, from before the default font is
// made until it returns; when the lock cannot be had (after quit) it gives up and fails.
#pragma once

struct TextLayout;

// Zeroes every byte of the canvas pixels (colour and alpha) and, when there is an outline
// image, as many bytes of its pixels. Nothing for a null layout or canvas.
void ClearTextCanvas(TextLayout* layout);
