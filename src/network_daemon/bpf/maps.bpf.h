/* SPDX-License-Identifier: MIT OR GPL-2.0-only */
/* The maps the kernel programs share with each other and with the daemon. */
#ifndef KIVIMO_MAPS_BPF_H
#define KIVIMO_MAPS_BPF_H

#include <linux/bpf.h>
#include <bpf/bpf_helpers.h>

#include "flow_records.h"

/* Waking the daemon for every socket would cost more than the counting:
 * it reads the ring when this much waits, and on its own timer. */
#define WAKE_BYTES (16 * 1024)

/* Preallocated: an insert per socket must not cost an allocation. */
struct {
    __uint(type, BPF_MAP_TYPE_HASH);
    __uint(max_entries, KIVIMO_FLOWS);
    __type(key, __u64);
    __type(value, struct kivimo_flow);
} flows SEC(".maps");

/* Records each charge (uid) ever made, written here only; and the records
 * of each the daemon removed, written there only. Their difference is what
 * the charge holds. Most charges have a slot in the arrays; the rest (uids
 * of containers' ranges) are hashed. */
struct {
    __uint(type, BPF_MAP_TYPE_ARRAY);
    __uint(max_entries, KIVIMO_CHARGE_SLOTS);
    __type(key, __u32);
    __type(value, __u64);
} charged_slots SEC(".maps");
struct {
    __uint(type, BPF_MAP_TYPE_ARRAY);
    __uint(max_entries, KIVIMO_CHARGE_SLOTS);
    __type(key, __u32);
    __type(value, __u64);
} removed_slots SEC(".maps");
struct {
    __uint(type, BPF_MAP_TYPE_HASH);
    __uint(max_entries, 16384);
    __type(key, __u32);
    __type(value, __u64);
} charged_records SEC(".maps");
struct {
    __uint(type, BPF_MAP_TYPE_HASH);
    __uint(max_entries, 16384);
    __type(key, __u32);
    __type(value, __u64);
} removed_records SEC(".maps");

/* The creator of each socket that found no room in its user's share, kept
 * with the socket (and gone with it): no other socket can take its place,
 * and a later exec changes nothing. */
struct {
    __uint(type, BPF_MAP_TYPE_SK_STORAGE);
    __uint(map_flags, BPF_F_NO_PREALLOC);
    __type(key, int);
    __type(value, struct kivimo_owner);
} owners SEC(".maps");

/* Room each CPU took ahead for the records of a few charges, each slot as
 * (charge << 32 | records left): most records then cost no memory that the
 * other CPUs or the daemon write. What the CPUs hold ahead counts as held,
 * so no charge ever holds more than its share; it may be refused up to
 * credit_batch records per CPU early. */
#define CREDIT_SLOTS 64
struct {
    __uint(type, BPF_MAP_TYPE_PERCPU_ARRAY);
    __uint(max_entries, CREDIT_SLOTS);
    __type(key, __u32);
    __type(value, __u64);
} credits SEC(".maps");

/* Records a CPU takes ahead at a time; set by the daemon from the number of
 * CPUs, so that all of them together hold a small part of a share. */
const volatile __u32 credit_batch = 1;

struct {
    __uint(type, BPF_MAP_TYPE_PERCPU_ARRAY);
    __uint(max_entries, 1);
    __type(key, __u32);
    __type(value, struct kivimo_overflow);
} overflow SEC(".maps");

/* The executable each process was last announced with. */
struct program {
    __u64 exe;
    struct kivimo_executable executable;
};
struct {
    __uint(type, BPF_MAP_TYPE_LRU_HASH);
    __uint(max_entries, 16384);
    __type(key, __u32);
    __type(value, struct program);
} programs SEC(".maps");

/* The last process each CPU announced, with its executable: a process
 * opening socket after socket finds itself here without hashing. */
struct announced {
    __u64 exe;
    __u32 tgid;
    __u32 pad;
    struct kivimo_executable executable;
};
struct {
    __uint(type, BPF_MAP_TYPE_PERCPU_ARRAY);
    __uint(max_entries, 1);
    __type(key, __u32);
    __type(value, struct announced);
} last_announced SEC(".maps");

/* The executables whose path went to the daemon: walking the path again
 * for every process of a known program would cost each new process. */
struct {
    __uint(type, BPF_MAP_TYPE_LRU_HASH);
    __uint(max_entries, 4096);
    __type(key, struct kivimo_executable);
    __type(value, __u8);
} executables SEC(".maps");

/* Listening sockets and their owners. A socket enters when a connection
 * request reaches it in the listening state, which no other socket can
 * share: a bind alone, another address, family or namespace never does. */
#define KIVIMO_LISTENERS 16384
struct {
    __uint(type, BPF_MAP_TYPE_HASH);
    __uint(max_entries, KIVIMO_LISTENERS);
    __type(key, struct kivimo_listener_key);
    __type(value, struct kivimo_listener);
} listeners SEC(".maps");

/* Entries each user holds in the listeners map, a quarter of it at most,
 * so that no user's listening sockets keep the others' servers out. */
#define LISTENER_SHARE (KIVIMO_LISTENERS / 4)
struct {
    __uint(type, BPF_MAP_TYPE_HASH);
    __uint(max_entries, KIVIMO_LISTENERS);
    __type(key, __u32);
    __type(value, __u32);
} listener_shares SEC(".maps");

/* The listening socket each CPU last found in the listeners map: a server's
 * connection requests after the first need no lookup at all. */
struct {
    __uint(type, BPF_MAP_TYPE_PERCPU_ARRAY);
    __uint(max_entries, 1);
    __type(key, __u32);
    __type(value, __u64);
} noted_listener SEC(".maps");

/* Where each listening socket stands in the listeners map, for its release. */
struct {
    __uint(type, BPF_MAP_TYPE_HASH);
    __uint(max_entries, 16384);
    __type(key, __u64);
    __type(value, struct kivimo_listener_key);
} listening SEC(".maps");

/* Final records each CPU left in the flows map, by key. */
struct {
    __uint(type, BPF_MAP_TYPE_PERCPU_ARRAY);
    __uint(max_entries, 1);
    __type(key, __u32);
    __type(value, struct kivimo_finished_list);
} finished_keys SEC(".maps");

/* The daemon reads final records on its timer, or when a CPU left this many:
 * far fewer than the map holds, and half of what a CPU's list keeps. */
#define WAKE_FINISHED (KIVIMO_FINISHED_SLOTS / 2)

struct {
    __uint(type, BPF_MAP_TYPE_RINGBUF);
    /* Programs, host names and wake-ups only, not the sockets' counts; the
     * daemon maps it twice, so each byte here is two of its memory. */
    __uint(max_entries, 128 * 1024);
} events SEC(".maps");

/* DNS answers and TLS server names, apart: a flood of them must not leave
 * programs unnamed. */
struct {
    __uint(type, BPF_MAP_TYPE_RINGBUF);
    __uint(max_entries, 64 * 1024);
} captures SEC(".maps");

/* Captures each user's sockets made in the current second. */
struct capture_budget {
    __u64 second;
    __u32 used;
    __u32 pad;
};
struct {
    __uint(type, BPF_MAP_TYPE_LRU_HASH);
    __uint(max_entries, 4096);
    __type(key, __u32);
    __type(value, struct capture_budget);
} capture_budgets SEC(".maps");

static __always_inline __u64 wake_flags(void)
{
    return bpf_ringbuf_query(&events, BPF_RB_AVAIL_DATA) > WAKE_BYTES ? BPF_RB_FORCE_WAKEUP : BPF_RB_NO_WAKEUP;
}

static __always_inline __u64 capture_wake_flags(void)
{
    return bpf_ringbuf_query(&captures, BPF_RB_AVAIL_DATA) > WAKE_BYTES ? BPF_RB_FORCE_WAKEUP : BPF_RB_NO_WAKEUP;
}

#endif
