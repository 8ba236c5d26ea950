// A pseudo-terminal whose slave side stands in for a serial port.
#pragma once

#include <QString>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

struct Pty {
    int master = -1;
    QString slave;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) {
            slave = QString::fromLatin1(ptsname(master));
        }
    }
    ~Pty() {
        if (master >= 0) close(master);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    void Write(const char* text) const { (void)!write(master, text, strlen(text)); }
    // True once no one holds the slave side open any more.
    bool SlaveClosed() const {
        pollfd p{master, POLLIN, 0};
        return poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
    }
};
