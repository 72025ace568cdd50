/*
 * Maps POSIX errno values onto the socket numbers of WinsockCodes.h, and those numbers onto the
 * code and text of the mail components' error table. Several errno values share one number, and
 * many numbers share one report.
 */
#include "transport/WinsockCodes.h"

#include <cerrno>

int Winsock::FromErrno(int err)
{
    switch (err) {
    // No error stays 0, so callers can test the result as they tested errno.
    case 0:
        return 0;
    case EINTR:
        return WSAEINTR;
    case EACCES:
    case EPERM:
        return WSAEACCES;
    case EFAULT:
        return WSAEFAULT;
    case EINVAL:
        return WSAEINVAL;
    case EMFILE:
    case ENFILE:
        return WSAEMFILE;
    case EAGAIN:
        return WSAEWOULDBLOCK;
    case EINPROGRESS:
    case EALREADY:
        return WSAEINPROGRESS;
    // A bad descriptor reports the same as a descriptor that is not a socket.
    case ENOTSOCK:
    case EBADF:
        return WSAENOTSOCK;
    case EMSGSIZE:
        return WSAEMSGSIZE;
    case EOPNOTSUPP:
        return WSAEOPNOTSUPP;
    case EAFNOSUPPORT:
        return WSAEAFNOSUPPORT;
    case EADDRINUSE:
        return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
        return WSAEADDRNOTAVAIL;
    case ENETDOWN:
        return WSAENETDOWN;
    case ENETUNREACH:
        return WSAENETUNREACH;
    case ENETRESET:
        return WSAENETRESET;
    case ECONNABORTED:
        return WSAECONNABORTED;
    case ECONNRESET:
    // EPIPE, which a write gets once the peer has closed, reports as a reset by the remote side.
    case EPIPE:
        return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM:
        return WSAENOBUFS;
    case EISCONN:
        return WSAEISCONN;
    case ENOTCONN:
        return WSAENOTCONN;
    case ESHUTDOWN:
        return WSAESHUTDOWN;
    case ETIMEDOUT:
        return WSAETIMEDOUT;
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    case EHOSTUNREACH:
    case EHOSTDOWN:
        return WSAEHOSTUNREACH;
    default:
        // 0xFFFF matches no case of SocketErrorReport, so it reaches that switch's default, code
        // 15.
        return 0xFFFF; // reported as "Unknown Error"
    }
}

// Only WSAEHOSTUNREACH takes its code from hostUnreachableCode: with 18 it gives {18, "Host
// Unreachable"}; every other number has a fixed code.
MailErrorReport SocketErrorReport(int code, int hostUnreachableCode)
{
    using namespace Winsock;
    switch (code) {
    case WSANOTINITIALISED:
        return {1, "Winsock not initialized"};
    case WSAENETDOWN:
        return {2, "Network down"};
    case WSAEACCES:
        return {3, "Invalid address specified"};
    case WSAEINTR:
    // These numbers come from a call the socket layer made wrongly rather than from the network,
    // so they all share code 4.
    case WSAEFAULT:
    case WSAEINVAL:
    case WSAEINPROGRESS:
    case WSAENOTSOCK:
    case WSAEMSGSIZE:
    case WSAEOPNOTSUPP:
    case WSAEAFNOSUPPORT:
    case WSAEADDRINUSE:
    case WSAEISCONN:
    case WSAENOTCONN:
    case WSAESHUTDOWN:
        return {4, "Unexpected internal error in component"};
    case WSAENETRESET:
    case WSAENOBUFS:
        return {5, "General Winsock Error"};
    case WSAECONNABORTED:
        return {6, "Connection aborted due to timeout or other failure"};
    case WSAECONNRESET:
        return {7, "Connection reset by remote side"};
    case WSAETIMEDOUT:
        return {8, "timeout"};
    case WSAEMFILE:
        return {9, "Out of sockets"};
    case WSAENETUNREACH:
        return {10, "Network unreachable"};
    case WSAEADDRNOTAVAIL:
        return {11, "Address not available"};
    case WSAECONNREFUSED:
        return {12, "Connection Refused"};
    // All four name-resolution numbers give the same code, 16.
    case WSAHOST_NOT_FOUND:
    case WSATRY_AGAIN:
    case WSANO_RECOVERY:
    case WSANO_DATA:
        return {16, "Address resolution error"};
    case WSAEHOSTUNREACH:
        return {hostUnreachableCode, "Host Unreachable"};
    default:
        // Any number not listed, 0 included, gives code 15.
        return {15, "Unknown Error"};
    }
}
