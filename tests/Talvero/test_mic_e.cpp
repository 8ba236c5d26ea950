#include "DecoderTable.h"

namespace {

using decoder_table::RunTable;

// Longitude 72 01.75 W, speed 36 knots, course 88, symbol Car.
const std::string kInfo = "`dYgoXt>/";

TEST(MicE, PositionSpeedCourseAndMessage) {
    RunTable({
        {"N0CALL>TY0S5P,WIDE1-1:" + kInfo + "Comments",
         {"ReportStatus(N0CALL,,WIDE1-1,49.05833,-72.02916,En Route)",
          "ReportPos(N0CALL,,WIDE1-1,49.05833,-72.02916,Car,Comments)",
          "ReportPosExt(N0CALL,TY0S5P,49.05833,-72.02916,-1000,36,88)"}},
        // Message bits 010 and a custom code; a comment under 3 characters
        // gives way to the message text and no status is reported.
        {"N0CALL>4Y0S5P:" + kInfo + "Hi",
         {"ReportPos(N0CALL,,,49.05833,-72.02916,Car,Special)",
          "ReportPosExt(N0CALL,4Y0S5P,49.05833,-72.02916,-1000,36,88)"}},
        {"N0CALL>EY0S5P-3:" + kInfo,
         {"ReportPos(N0CALL,,,49.05833,-72.02916,Car,)",
          "ReportPosExt(N0CALL,EY0S5P-3,49.05833,-72.02916,-1000,36,88)"}},
        {"N0CALL>400S5P:" + kInfo + "Help needed",
         {"ReportStatus(N0CALL,,,40.05833,-72.02916,Emergency)",
          "ReportPos(N0CALL,,,40.05833,-72.02916,Car,Help needed)",
          "ReportPosExt(N0CALL,400S5P,40.05833,-72.02916,-1000,36,88)"}},
        // South and east (digits in places 3 and 5); longitude offset 100
        // ('Z', an ambiguous digit, or 'U' in place 4).
        {"N0CALL>TY03Z0:" + kInfo,
         {"ReportPos(N0CALL,,,-49.05,172.02916,Car,En Route)",
          "ReportPosExt(N0CALL,TY03Z0,-49.05,172.02916,-1000,36,88)"}},
        {"N0CALL>TY0SUP:`2YgoXt>/",
         {"ReportPos(N0CALL,,,49.05833,-122.02916,Car,En Route)",
          "ReportPosExt(N0CALL,TY0SUP,49.05833,-122.02916,-1000,36,88)"}},
    });
}

TEST(MicE, Altitude) {
    RunTable({
        // "4{ is 10100 - 10000 = 100 m = 330 ft; a type character before it.
        {"N0CALL>TY0S5P:" + kInfo + "]\"4{}Driving",
         {"ReportStatus(N0CALL,,,49.05833,-72.02916,En Route)",
          "ReportPos(N0CALL,,,49.05833,-72.02916,Car,Driving)",
          "ReportPosExt(N0CALL,TY0S5P,49.05833,-72.02916,330,36,88)"}},
        {"N0CALL>TY0S5P:" + kInfo + "\"4{}Driving",
         {"ReportStatus(N0CALL,,,49.05833,-72.02916,En Route)",
          "ReportPos(N0CALL,,,49.05833,-72.02916,Car,\"4{}Driving)",
          "ReportPosExt(N0CALL,TY0S5P,49.05833,-72.02916,330,36,88)"}},
        // Telemetry (a comma) at index 9 means no altitude.
        {"N0CALL>TY0S5P:" + kInfo + ",\"4{}xyz",
         {"ReportStatus(N0CALL,,,49.05833,-72.02916,En Route)",
          "ReportPos(N0CALL,,,49.05833,-72.02916,Car,xyz)",
          "ReportPosExt(N0CALL,TY0S5P,49.05833,-72.02916,-1000,36,88)"}},
    });
}

TEST(MicE, RejectedPacketsAreSilent) {
    RunTable({
        {"N0CALL>TY0K5P:" + kInfo + "Comments", {}},  // 'K' in place 3
        {"N0CALL>TY0SAP:" + kInfo + "Comments", {}},  // 'A' in place 4
        {"N0CALL>TY0S5:" + kInfo + "Comments", {}},   // five characters
        {"N0CALL>TY0S5!:" + kInfo + "Comments", {}},  // outside every class
        {"N0CALL>TY0S5P:`dYgoXt>", {}},               // information field too short
        {"N0CALL>990S5P:" + kInfo, {}},               // latitude above 90
    });
}

}  // namespace
