/*
 * Builds a repeatable list of packet lines: one Maker owns a single Mersenne Twister that makes
 * every random choice. Line picks one of eighteen line shapes and builds it from Header, LatLon,
 * Compressed, Comment and the MicE helpers. MakeCorpus calls Line until it has enough distinct
 * lines. Every value comes from that one generator in draw order, so adding, removing or moving
 * any Int or Pick call changes every line after it, even with the same seed.
 */
#include "corpus.h"

#include <cstdarg>
#include <cstdio>
#include <random>
#include <set>

namespace parser_bench {

namespace {

class Maker {
public:
    explicit Maker(unsigned seed) : rng_(seed) {}

    // Both bounds are inclusive and lo must not exceed hi; a fresh distribution is built on each
    // call and draws from the shared rng_.
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    // chars must be non-empty, since the index is drawn from 0 to size minus one.
    char Pick(const char* chars) {
        const std::string_view s(chars);
        return s[static_cast<std::size_t>(Int(0, static_cast<int>(s.size()) - 1))];
    }

    // vsnprintf truncates output longer than 511 bytes and always ends it with a NUL, so the
    // returned string stays within the buffer.
    static std::string Format(const char* fmt, ...) {
        char buf[512];
        va_list args;
        va_start(args, fmt);
        std::vsnprintf(buf, sizeof buf, fmt, args);
        va_end(args);
        return buf;
    }

    // Builds a call sign of 3 to 6 characters plus, two times in three, an SSID: for example 'K',
    // 'D', '4', "ABC", "-7" gives KD4ABC-7. The longest result is 9 characters.
    std::string Call() {
        std::string c;
        c += Pick("KNWAGVD");
        c += Pick("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
        c += static_cast<char>('0' + Int(0, 9));
        for (int i = Int(1, 3); i > 0; --i) c += Pick("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        if (Int(0, 2) > 0) c += Format("-%d", Int(1, 15));
        return c;
    }

    std::string Header(const std::string& dest = "APRS") {
        static const char* paths[] = {"WIDE1-1,WIDE2-1", "WIDE2-2,qAR,IGATE", "TCPIP*,qAC,T2TEST",
                                      "RELAY,WIDE*", ""};
        // paths[4] is empty, so about one header in five has no path and no comma, as in
        // "KD4ABC>APRS:".
        const char* path = paths[Int(0, 4)];
        return Call() + ">" + dest + (*path ? "," : "") + path + ":";
    }

    std::string LatLon() {
        return Format("%02d%02d.%02d%c%c%03d%02d.%02d%c", Int(0, 89), Int(0, 59), Int(0, 99),
                      Pick("NS"), Pick("/\\"), Int(0, 179), Int(0, 59), Int(0, 99), Pick("EW"));
    }

    std::string Compressed() {
        std::string s(1, Pick("/\\"));
        // The eight position bytes stay within 43 to 113, so all of them are printable.
        for (int i = 0; i < 8; ++i) s += static_cast<char>(Int(33 + 10, 33 + 80));
        s += Pick(">-_#k");
        // The two bytes after the symbol code range from 33 to 120.
        s += static_cast<char>(Int(33, 120));
        s += static_cast<char>(Int(33, 120));
        s += Pick("[GQ");
        return s;
    }

    std::string Comment() {
        static const char* words[] = {"Mobile", "on the road", "PHG5132", "146.520MHz",
                                      "A=001234", "Net tonight", "Home QTH", "Tracker"};
        std::string s;
        for (int i = Int(0, 3); i > 0; --i) s += std::string(" ") + words[Int(0, 7)];
        return s;
    }

    std::string Line() {
        switch (Int(0, 17)) {
            case 0: return Header() + "!" + LatLon() + Pick(">-#k") + Comment();
            case 1:
                return Header() + Format("@%02d%02d%02dz", Int(1, 31), Int(0, 23), Int(0, 59)) +
                       LatLon() + ">" + Format("%03d/%03d", Int(0, 359), Int(0, 150)) + Comment();
            case 2: {
                // pos[9] is the symbol code that Compressed drew from ">-_#k", placed after the
                // table character and the eight position bytes.
                const std::string pos = Compressed();
                // The weather symbol carries letter groups after the wind bytes.
                if (pos[9] == '_') {
                    // The letter groups follow the compressed position with no comment after them.
                    return Header() + "=" + pos +
                           Format("g%03dt%03dh%02db%05d", Int(0, 80), Int(-20, 110), Int(0, 99),
                                  Int(9500, 10500));
                }
                return Header() + "=" + pos + Comment();
            }
            // The destination field holds six MicEDest characters instead of "APRS".
            case 3: return Header(MicEDest()) + MicEInfo();
            case 4:
                return Header() + Format("_%02d%02d%02d%02dc%03ds%03dg%03dt%03dr%03dp%03dP%03dh%02db%05d",
                                         Int(1, 12), Int(1, 31), Int(0, 23), Int(0, 59),
                                         Int(0, 359), Int(0, 50), Int(0, 80), Int(-20, 110),
                                         Int(0, 99), Int(0, 300), Int(0, 300), Int(0, 99),
                                         Int(9500, 10500));
            case 5:
                // LatLon is always 18 characters (for example 4903.50N/07201.75W), so substr keeps
                // all of it and '_' becomes the symbol code.
                return Header() + "!" + LatLon().substr(0, 18) + "_" +
                       Format("%03d/%03dg%03dt%03dh%02db%05dxDvs", Int(0, 359), Int(0, 50),
                              Int(0, 80), Int(-20, 110), Int(0, 99), Int(9500, 10500));
            case 6:
                // Every argument is between 0 and 65535, so each %04X field is exactly four hex
                // digits; the eighth field is always 1.
                return Header() + Format("$ULTW%04X%04X%04X%04X%04X%04X%04X%04X%04X%04X%04X%04X",
                                         Int(0, 500), Int(0, 359), Int(0, 65535), Int(0, 999),
                                         Int(9000, 11000), Int(0, 99), Int(0, 65535), 1,
                                         Int(0, 1000), Int(0, 365), Int(0, 1439), Int(0, 500));
            case 7:
                // Call returns at most 9 characters, so %-9s pads the addressee to exactly nine
                // and never makes it longer.
                return Header() + ":" + Format("%-9s", Call().c_str()) + ":" +
                       (Int(0, 3) == 0 ? Format("ack%d", Int(1, 999))
                                       : Format("Hello there %d{%d", Int(0, 99), Int(1, 999)));
            case 8:
                return Header() + Format(":BLN%d     :", Int(0, 9)) + "Net on 145.500 tonight";
            case 9:
                return Header() + ";" + Format("%-9s", Call().c_str()) + Pick("*_") +
                       Format("%02d%02d%02dz", Int(1, 31), Int(0, 23), Int(0, 59)) + LatLon() +
                       Pick(">-k") + Comment();
            case 10:
                return Header() + ")" + Call().substr(0, 6) + Pick("!_") + LatLon() + Pick(">-") +
                       Comment();
            case 11:
                return Header() + Format(">%02d%02d%02dz", Int(1, 31), Int(0, 23), Int(0, 59)) +
                       "On the air" + Comment();
            case 12:
                return Header() + Format(">IO%02d%c%c/- Net on 145.%03d^B7", Int(0, 99),
                                         Pick("ABCDEFGH"), Pick("ABCDEFGH"), Int(0, 999));
            case 13:
                // Puts an RMC sentence in the info field under the GPSLJ destination; the trailing
                // checksum is fixed text and is not computed from the fields.
                return Header("GPSLJ") +
                       Format("$G%cRMC,%02d%02d%02d,A,%02d%02d.%03d,N,%03d%02d.%03d,W,%03d.%d,%03d.%d,230394,,*6A",
                              Pick("PN"), Int(0, 23), Int(0, 59), Int(0, 59), Int(0, 89),
                              Int(0, 59), Int(0, 999), Int(0, 179), Int(0, 59), Int(0, 999),
                              Int(0, 99), Int(0, 9), Int(0, 359), Int(0, 9));
            case 14:
                // This is a bare GGA sentence with no packet header, and its altitude can be
                // negative, such as -50.3.
                return Format("$GPGGA,%02d%02d%02d,%02d%02d.%03d,N,%03d%02d.%03d,E,%d,08,0.9,%d.%d,M,46.9,M,,*47",
                              Int(0, 23), Int(0, 59), Int(0, 59), Int(0, 89), Int(0, 59),
                              Int(0, 999), Int(0, 179), Int(0, 59), Int(0, 999), Int(0, 1),
                              Int(-50, 3000), Int(0, 9));
            case 15:
                return Header() + Format("<IGATE,MSG_CNT=%d,LOC_CNT=%d", Int(0, 999), Int(0, 99));
            // Wraps a complete inner packet, with its own header, after '}' in the outer header.
            case 16: return Header() + "}" + Header() + "!" + LatLon() + ">" + Comment();
            // Reached only when Int returns 17, so about one line in eighteen is junk.
            default: return Junk();
        }
    }

private:
    std::string MicEDest() {
        std::string d;
        // The first three characters can also be A to C or J; the last three are digits or P to Y
        // only.
        for (int i = 0; i < 6; ++i) d += Pick(i < 3 ? "0123456789PQRSTUVWXYABCJ" : "0123456789PQRSTUVWXY");
        return d;
    }

    std::string MicEInfo() {
        std::string s(1, Pick("`'"));
        // The three bytes are offset from 28 and span 28 to 107, 28 to 87 and 28 to 127.
        s += static_cast<char>(Int(28 + 0, 28 + 79));
        s += static_cast<char>(Int(28 + 0, 28 + 59));
        s += static_cast<char>(Int(28 + 0, 28 + 99));
        for (int i = 0; i < 3; ++i) s += static_cast<char>(Int(28, 127));
        s += Pick(">k-[");
        s += '/';
        if (Int(0, 1)) s += std::string("]\"4{}");
        return s + Comment();
    }

    std::string Junk() {
        std::string s;
        // Makes 0 to 80 bytes from 1 to 255, so junk never contains a NUL.
        for (int i = Int(0, 80); i > 0; --i) s += static_cast<char>(Int(1, 255));
        return s;
    }

    std::mt19937 rng_;
};

}  // namespace

std::vector<std::string> MakeCorpus(std::size_t count) {
    // The seed is fixed, so every call with the same count returns the same lines in the same
    // order.
    Maker maker(20261214);
    std::set<std::string> seen;
    std::vector<std::string> out;
    // Adds one line at a time, so out ends with exactly count lines; the loop only finishes if
    // Line can produce that many distinct lines.
    while (out.size() < count) {
        std::string line = maker.Line();
        // insert reports false for a line already seen, so repeats are dropped and do not count.
        if (seen.insert(line).second) out.push_back(std::move(line));
    }
    return out;
}

}  // namespace parser_bench
