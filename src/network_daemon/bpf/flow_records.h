/* SPDX-License-Identifier: MIT OR GPL-2.0-only */
/* What the kernel programs and the daemon exchange: one layout for both. */
#ifndef KIVIMO_FLOW_RECORDS_H
#define KIVIMO_FLOW_RECORDS_H

#include <linux/types.h>

/* Path components the kernel sends for a program, leaf first; an empty
 * one stands for a mount crossing. */
#define KIVIMO_PATH_DEPTH 32
#define KIVIMO_NAME_BYTES 96

enum kivimo_flow_flags {
    /* tgid and uid name the process that created the socket. */
    KIVIMO_FLOW_OWNED = 1,
    KIVIMO_FLOW_HAS_REMOTE = 2,
    /* The program closed the TCP socket while it still had a connection:
     * its last bytes may leave later. */
    KIVIMO_FLOW_RELEASED = 4,
    /* TCP's FIN went out (no payload follows it), or a reset went either
     * way (none follows at all). */
    KIVIMO_FLOW_FIN_SENT = 8,
    KIVIMO_FLOW_FIN_RECEIVED = 16,
    /* The counts are final (set once, by whoever does it): the record waits
     * in the map until the daemon reads and removes it. */
    KIVIMO_FLOW_FINISHED = 32,
    /* The socket stands in the listeners map. */
    KIVIMO_FLOW_LISTENS = 64,
    /* received_end and sent_end below hold a TCP sequence number. */
    KIVIMO_FLOW_RECEIVED_SEQUENCE = 128,
    KIVIMO_FLOW_SENT_SEQUENCE = 256,
    /* The datagrams of a UDP socket with one more remote address than its
     * first: socket below names the socket, whose record has the first.
     * Final once that record is final or gone. */
    KIVIMO_FLOW_PART = 512,
    /* The program announcement found no room when the socket was created:
     * the socket's owner tries again, a few times, while it still runs. */
    KIVIMO_FLOW_UNANNOUNCED = 1024,
    /* A TCP subflow the kernel made for an MPTCP socket (socket below names
     * that socket): no program holds it, so its FIN ends it, and it ends at
     * the latest some time after the MPTCP socket's record is gone. */
    KIVIMO_FLOW_SUBFLOW = 2048,
};

/* Tries after the first, per socket, to announce its program. */
#define KIVIMO_ANNOUNCE_RETRIES 16

/* A file as the kernel identifies it while it exists. */
struct kivimo_executable {
    __u64 inode;
    __u32 device;
    __u32 pad;
};

/* The flows map holds this many records of one user at most (its share),
 * so that no user can keep the others' sockets out of it. */
#define KIVIMO_FLOWS 65536
#define KIVIMO_FLOW_SHARE (KIVIMO_FLOWS / 4)
/* Whom a record is charged to, besides the uid of the process that created
 * its socket: sockets older than the programs, and sockets a server accepted
 * (their peers decide how many there are). */
#define KIVIMO_CHARGE_UNOWNED 0xfffffffeu
#define KIVIMO_CHARGE_ACCEPTED 0xfffffffdu
/* Charges with a slot of their own in the arrays of charges (a lookup there
 * costs no hashing): uids below this, and the two above in the last two. */
#define KIVIMO_CHARGE_SLOT_UIDS 65536
#define KIVIMO_CHARGE_SLOTS (KIVIMO_CHARGE_SLOT_UIDS + 2)

/* The slot of charge in the arrays of charges, or KIVIMO_CHARGE_SLOTS for a
 * charge that is kept in the hashes instead. */
static inline __u32 kivimo_charge_slot(__u32 charge)
{
    if (charge < KIVIMO_CHARGE_SLOT_UIDS)
        return charge;
    if (charge == KIVIMO_CHARGE_ACCEPTED)
        return KIVIMO_CHARGE_SLOT_UIDS;
    if (charge == KIVIMO_CHARGE_UNOWNED)
        return KIVIMO_CHARGE_SLOT_UIDS + 1;
    return KIVIMO_CHARGE_SLOTS;
}

/* One socket's counts, in the flows map under its socket cookie. What
 * every packet with payload touches comes first, within 64 bytes. */
struct kivimo_flow {
    __u64 bytes_in;
    __u64 bytes_out;
    __u32 flags;
    /* TCP: the end of the furthest payload seen each way, so that a
     * retransmission adds nothing. */
    __u32 received_end;
    __u32 sent_end;
    __u16 protocol;
    /* AF_INET or AF_INET6 of the remote address below, as the packet had it. */
    __u16 remote_family;
    /* Network byte order; IPv4 in the first four bytes. */
    __u8 remote[16];
    __u16 remote_port;
    __u16 local_port;
    /* The uid (or KIVIMO_CHARGE_*) whose share holds the record. */
    __u32 charged;
    /* Announcements of its program the socket retried. */
    __u32 announce_retries;
    __u32 dns_queries;
    __u32 tgid;
    __u32 uid;
    /* The executable of the process that created the socket, fixed then. */
    struct kivimo_executable executable;
    /* The DNS server the socket last asked (network byte order, IPv4 in the
     * first four bytes) and the ids of its latest queries (dns_queries
     * above counts them): only an answer from there with one of those ids
     * names hosts. */
    __u8 dns_server[16];
    __u16 dns_ids[4];
    /* The cookie of the socket, in a PART record; of the MPTCP socket, in a
     * SUBFLOW record. */
    __u64 socket;
};

/* Who created a socket that found no room in its user's share, kept with
 * the socket itself: its bytes stay with that program. */
struct kivimo_owner {
    __u32 tgid;
    __u32 uid;
    struct kivimo_executable executable;
};

/* A listening TCP socket, as only that socket can give it: its network
 * namespace, family, bound address and port. */
struct kivimo_listener_key {
    __u64 netns;
    /* Network byte order; IPv4 in the first four bytes; zeros for any. */
    __u8 address[16];
    __u16 family;
    /* Host byte order. */
    __u16 port;
    __u32 pad;
};

/* The owner of a listening socket, which accepted sockets inherit. */
struct kivimo_listener {
    __u64 cookie;
    __u32 tgid;
    __u32 uid;
    struct kivimo_executable executable;
};

/* What was counted without a record of its own, per CPU: the bytes, and the
 * sockets that found no room. */
struct kivimo_overflow {
    __u64 bytes_in;
    __u64 bytes_out;
    __u64 sockets;
};

enum kivimo_event_kind {
    KIVIMO_EVENT_PROGRAM = 1,
    /* Many final records wait in the flows map: read them. */
    KIVIMO_EVENT_FINISHED = 2,
    /* A DNS answer a socket received (UDP or TCP, from port 53). */
    KIVIMO_EVENT_DNS = 3,
    /* The first bytes a TCP socket sent, when they look like a TLS record. */
    KIVIMO_EVENT_HELLO = 4,
    /* A process running an executable whose path was sent before. */
    KIVIMO_EVENT_PROCESS = 5,
    /* A DNS query a socket sent (UDP or TCP, to port 53): only an answer to
     * its very question names hosts. */
    KIVIMO_EVENT_QUERY = 6,
};

#define KIVIMO_CAPTURE_BYTES 2048
/* Captures of one user's sockets per second at most. */
#define KIVIMO_CAPTURES_PER_SECOND 256

/* A process seen for the first time (or after an exec) creating a socket. */
struct kivimo_program_event {
    __u32 kind;
    __u32 tgid;
    __u32 depth;
    /* The path did not fit: the daemon reads /proc/<tgid>/exe instead. */
    __u32 incomplete;
    struct kivimo_executable executable;
    /* The mount namespace (its inode number) the path below is a path in;
     * 0 when the kernel could not tell. */
    __u32 mount_namespace;
    __u32 pad;
    char names[KIVIMO_PATH_DEPTH][KIVIMO_NAME_BYTES];
};

struct kivimo_process_event {
    __u32 kind;
    __u32 tgid;
    struct kivimo_executable executable;
};

/* The keys of the final records each CPU left in the flows map, newest
 * last, so that a wake-up reads those records and no others. */
#define KIVIMO_FINISHED_SLOTS 1024
struct kivimo_finished_list {
    /* Keys written here ever: the newest is in slot (written - 1) % SLOTS.
     * First, so that a reader copying the list sees it before the keys. */
    __u64 written;
    /* Written since the daemon was last woken for them. */
    __u32 waiting;
    __u32 pad;
    __u64 keys[KIVIMO_FINISHED_SLOTS];
};

struct kivimo_finished_event {
    __u32 kind;
    __u32 pad;
};

/* The start of a packet's payload, for naming hosts. */
struct kivimo_capture_event {
    __u32 kind;
    __u32 length;
    __u64 cookie;
    /* The receiving or sending socket's owner, when flags has OWNED. */
    __u32 tgid;
    __u32 flags;
    struct kivimo_executable executable;
    __u32 uid;
    /* IPPROTO_TCP (each DNS message behind its length) or IPPROTO_UDP. */
    __u32 protocol;
    __u8 data[KIVIMO_CAPTURE_BYTES];
};

#endif
