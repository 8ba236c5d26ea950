#include "parser/Decoders.h"

namespace talvero {

void ParseStatus(const Packet& p) { p.ReportPacket(); }
void ParseMessage(const Packet& p) { p.ReportPacket(); }
void ParseCapabilities(const Packet& p) { p.ReportPacket(); }
void ParseObject(const Packet& p) { p.ReportPacket(); }
void ParseItem(const Packet& p) { p.ReportPacket(); }

}  // namespace talvero
