/*
 * Feeds NMEA sentences through the decoder table in two ways. First they arrive as bare lines from
 * a GPS receiver on the TNC, which report ReportGpsData. Then they arrive as payloads of APRS
 * packets from trackers, which report position, time and, where the sentence carries them, speed
 * and course.
 */
#include "DecoderTable.h"

namespace {

using decoder_table::Packet;
using decoder_table::RunTable;

const std::string kRmc = "RMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
// With the no-fix quality field 0 a bare GGA reports all zeros, while as a tracker payload the
// same sentence is reported whole as an unrecognised packet.
const std::string kGgaNoFix = "GGA,123519,4807.038,N,01131.000,E,0,08,0.9,545.4,M,46.9,M,,*47";

TEST(NmeaPackets, GpsReceiverOnTheTnc) {
    RunTable({
        {"$GP" + kRmc, {"ReportGpsData(48.1173,11.51666,-1000,84.4,22.4,12,35,19,1)"}},
        {"$GN" + kRmc, {"ReportGpsData(48.1173,11.51666,-1000,84.4,22.4,12,35,19,1)"}},
        {"$GP" + kGgaNoFix, {"ReportGpsData(0,0,0,0,0,0,0,0,0)"}},
        {"$GN" + kGgaNoFix, {"ReportGpsData(0,0,0,0,0,0,0,0,0)"}},
        {"$GPGSV,3,1,11,03,03,111,00,04,15,270,00*74", {}},
    });
}

TEST(NmeaPackets, TrackerPayloads) {
    const std::string pos = "48.1173,11.51666";
    // The expected symbol follows the header: Car for N0CALL-9>APRS, Jeep for destination GPSLJ,
    // Default for plain N0CALL>APRS.
    RunTable({
        {"N0CALL-9>APRS,WIDE2-1:$GP" + kRmc,
         {"ReportPos(N0CALL-9,APRS,WIDE2-1," + pos + ",Car,)",
          "ReportTime(N0CALL-9,APRS," + pos + ",-1,-1,12,35,19,Zulu,Positions)",
          "ReportPosExt(N0CALL-9,APRS," + pos + ",-1000,22.4,84.4)"}},
        {"N0CALL>GPSLJ:$GN" + kRmc,
         {"ReportPos(N0CALL,GPSLJ,," + pos + ",Jeep,)",
          "ReportTime(N0CALL,GPSLJ," + pos + ",-1,-1,12,35,19,Zulu,Positions)",
          "ReportPosExt(N0CALL,GPSLJ," + pos + ",-1000,22.4,84.4)"}},
        // GLL carries no altitude, course or speed: no ReportPosExt.
        {"N0CALL>APRS:$GNGLL,4916.45,N,12311.12,W,225444,A,*1D",
         {"ReportPos(N0CALL,APRS,,49.27416,-123.18533,Default,)",
          "ReportTime(N0CALL,APRS,49.27416,-123.18533,-1,-1,22,54,44,Zulu,Positions)"}},
        {"N0CALL>APRS:$GN" + kGgaNoFix, {Packet("N0CALL>APRS:$GN" + kGgaNoFix)}},
    });
}

}  // namespace
