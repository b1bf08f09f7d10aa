// Controller ports: port 0 (A) or 1 (B), the device kind live in the machine and in the
// input layer, and the kind saved for the next game.
#pragma once

constexpr int PORT_KIND_EA_4WAY = 14;
// A chosen device: live and saved. The EA adapter takes both ports; choosing another
// device on one of its ports puts a Control Pad on the other.
void port_device_set(int port, int kind);
// The Master System's light gun, paddle, sports pad and multi-tap have no Mega Drive
// counterpart: each gets a Control Pad for this game only (the saved kinds stay).
void ports_fix_for_mega_drive(void);
