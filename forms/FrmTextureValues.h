#pragma once
// Numbers of the texture dialog: how a transparent-colour component is
// shown on a bar, a label and the swatch.
//
// The engine keeps a colour as four bytes, so a component it gives back is
// always byte / 255. Every mapping here rounds to the nearest step, never
// truncates: a bar position written into the engine and read back gives the
// same position (201 positions fit into 256 bytes with room to spare), and a
// swatch byte read from the engine is the engine's own byte. Truncating would
// lose a step on many of them (position 1 stores byte 1, which reads back as
// 0.0039, i.e. position 0.78) and a bar would creep down with every refresh.

namespace texture_values {

// Bars run from 0 to kBarMax.
inline constexpr int kBarMax = 200;

// The component a bar position stands for: position / kBarMax.
float ComponentOfBar(int position);
// The bar position of a component (0..1): the nearest position, clamped.
int BarOfComponent(float component);
// The swatch byte of a component: the nearest byte, clamped.
int ByteOfComponent(float component);
// The bar position for a byte of a picked colour: byte 255 is the bar's end,
// so the whole range of the colour dialog maps onto the whole bar. Picking
// the swatch's colour again after a refresh gives the same positions.
int BarOfByte(int byte);

}  // namespace texture_values
