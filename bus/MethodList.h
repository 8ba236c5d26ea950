// Every method of the served interfaces, each written once: its name, its
// parameters, the parameter names again for passing them on, its result
// (none, or one value the reply carries) and how it runs. The client proxies
// (Proxies.h, WxStation.h), the introspection data (Classes.cpp) and the
// servers' dispatch (ServedMethods.h) are all made from these lists.
//
// Parameter types as for events: Text ("s" on the bus), double ("d"), int
// ("i"), short ("n"). How a method runs (MethodRun in Methods.h):
//   Call        on a worker thread; the client waits kCallLimitMs
//   Quick       at once on the server's main thread: neither waits nor fires
//   Feed        a fed line: a call link may run the next call before this
//               one's events are handled (its reply still waits for them)
//   SerialOpen, SocketOpen, ServerOpen   a longer wait for an open
//   SerialWrite a wait that grows with the text written to the TNC
// Dispatch goes by name and signature. Adding a method: one line here, plus
// the served object's member `bool Name(parameters..., result&)`.
#pragma once

// X(Name, (parameters), (argument names), (result), how it runs)
#define KESTROVA_APRSPARSER_METHODS(X)                                                             \
    X(OpenSerialTnc, (Text bstrPort, int iBaud, Text bstrName), (bstrPort, iBaud, bstrName), (),   \
      SerialOpen)                                                                                  \
    X(CloseSerialTnc, (), (), (), Call)                                                            \
    X(EnterCommandMode, (), (), (), SerialWrite)                                                   \
    X(WriteToSerialTnc, (Text bstrGeneral), (bstrGeneral), (), SerialWrite)                        \
    /* pBias: minutes such that UTC = local time + bias */                                         \
    X(GetTimeZoneBias, (), (), (int pBias), Quick)                                                 \
    X(OpenSocket, (Text bstrAddress, short nPort, Text bstrName), (bstrAddress, nPort, bstrName),  \
      (), SocketOpen)                                                                              \
    X(CloseSocket, (), (), (), Call)                                                               \
    X(WriteToSocket, (Text bstrFrom, Text bstrDest, Text bstrVia, Text bstrData),                  \
      (bstrFrom, bstrDest, bstrVia, bstrData), (), Call)                                           \
    X(OpenServer, (Text bstrAddress, short nPort, Text bstrName), (bstrAddress, nPort, bstrName),  \
      (), ServerOpen)                                                                              \
    X(CloseServer, (), (), (), Call)                                                               \
    X(WriteToServer, (Text bstrReport), (bstrReport), (), Call)                                    \
    X(FeedPacket, (Text bstrPacket), (bstrPacket), (), Feed)                                       \
    /* a station file's lines, many to a call: FeedPacket for each */                              \
    X(FeedPacketLines, (Text bstrLines), (bstrLines), (), Feed)

#define KESTROVA_DEVICE_METHODS(X)                                                                 \
    X(OpenSerialPort, (Text bstrPort, int iBaud, Text bstrName), (bstrPort, iBaud, bstrName), (),  \
      SerialOpen)                                                                                  \
    X(CloseSerialPort, (), (), (), Call)

// The weather-station service's (WxStation.h); bstrName is the caller code.
#define KESTROVA_WXSTATION_METHODS(X)                                                              \
    X(Open, (Text bstrPort, int iBaud, Text bstrName), (bstrPort, iBaud, bstrName), (), Call)      \
    X(Close, (), (), (), Call)
