/* SPDX-License-Identifier: MIT OR GPL-2.0-only */
/*
 * Kernel side of the flow source: every IP socket of the machine (any
 * protocol; an MPTCP socket's subflows as that socket)
 * gets an owner and its executable when it is created (or, when accepted,
 * its listener's), counts of the payload bytes it sends and receives, and
 * one closing record with its final counts. Each user's records hold at
 * most a share of the map; what finds no room is still counted, without
 * its program.
 */
#include <linux/bpf.h>
#include <bpf/bpf_helpers.h>
#include <bpf/bpf_core_read.h>
#include <bpf/bpf_endian.h>

#include "flow_records.h"

#define AF_INET 2
#define AF_INET6 10
#define IPPROTO_ICMP 1
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17
#define IPPROTO_ICMPV6 58
#define IPPROTO_SCTP 132
#define IPPROTO_UDPLITE 136
#define IPPROTO_MPTCP 262
#define SOCK_RAW 3
/* IPv6 extension headers, and how many are walked to reach the transport. */
#define IPV6_HOP_BY_HOP 0
#define IPV6_ROUTING 43
#define IPV6_FRAGMENT 44
#define IPV6_AUTHENTICATION 51
#define IPV6_DESTINATION 60
#define IPV6_EXTENSIONS 8
/* Past this many bytes of headers the transport is not looked for. */
#define IP_HEADERS_MAX 1024
#define KIVIMO_LISTENERS 16384
#define TCP_ESTABLISHED 1
#define TCP_CLOSE_WAIT 8
#define TCP_LISTEN 10
#define TCP_FIN 0x01
#define TCP_SYN 0x02
#define TCP_RST 0x04
#define TCP_ACK 0x10

/* Waking the daemon for every socket would cost more than the counting:
 * it reads the ring when this much waits, and on its own timer. */
#define WAKE_BYTES (16 * 1024)

/* Only the fields read here; their offsets come from the kernel's BTF. */
struct qstr {
    const unsigned char *name;
} __attribute__((preserve_access_index));
struct dentry {
    struct dentry *d_parent;
    struct qstr d_name;
} __attribute__((preserve_access_index));
struct vfsmount {
    struct dentry *mnt_root;
} __attribute__((preserve_access_index));
struct ns_common {
    unsigned int inum;
} __attribute__((preserve_access_index));
struct mnt_namespace {
    struct ns_common ns;
} __attribute__((preserve_access_index));
struct mount {
    struct mount *mnt_parent;
    struct dentry *mnt_mountpoint;
    struct vfsmount mnt;
    struct mnt_namespace *mnt_ns;
} __attribute__((preserve_access_index));
struct path {
    struct vfsmount *mnt;
    struct dentry *dentry;
} __attribute__((preserve_access_index));
struct super_block {
    unsigned int s_dev;
} __attribute__((preserve_access_index));
struct inode {
    unsigned long i_ino;
    struct super_block *i_sb;
} __attribute__((preserve_access_index));
struct file {
    struct path f_path;
    struct inode *f_inode;
} __attribute__((preserve_access_index));
struct mm_struct {
    struct file *exe_file;
} __attribute__((preserve_access_index));
struct task_struct {
    struct mm_struct *mm;
} __attribute__((preserve_access_index));
/* An MPTCP socket, down to its cookie: its subflows' bytes are its own. */
typedef struct {
    long long counter;
} atomic64_t;
struct sock_common {
    atomic64_t skc_cookie;
} __attribute__((preserve_access_index));
struct sock {
    struct sock_common __sk_common;
} __attribute__((preserve_access_index));
struct inet_sock {
    struct sock sk;
} __attribute__((preserve_access_index));
struct inet_connection_sock {
    struct inet_sock icsk_inet;
} __attribute__((preserve_access_index));
struct mptcp_sock {
    struct inet_connection_sock sk;
} __attribute__((preserve_access_index));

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

/* Whether the owner of flow may capture once more this second. */
static __always_inline int capture_allowed(struct kivimo_flow *flow)
{
    __u32 charge = flow->charged;
    __u64 second = bpf_ktime_get_coarse_ns() / 1000000000ull;
    struct capture_budget *budget = bpf_map_lookup_elem(&capture_budgets, &charge);
    if (!budget) {
        struct capture_budget fresh = {second, 1, 0};
        bpf_map_update_elem(&capture_budgets, &charge, &fresh, BPF_ANY);
        return 1;
    }
    if (budget->second != second) {
        budget->second = second;
        budget->used = 1;
        return 1;
    }
    return __sync_fetch_and_add(&budget->used, 1) < KIVIMO_CAPTURES_PER_SECOND;
}

/* Walks the executable's dentries up to the root, crossing mounts. Each
 * step fills its own slot (empty at a mount crossing), so that the checker
 * sees one shape per step. */
static __always_inline void fill_path(struct kivimo_program_event *event, struct file *exe)
{
    struct dentry *dentry = BPF_CORE_READ(exe, f_path.dentry);
    struct vfsmount *vfs = BPF_CORE_READ(exe, f_path.mnt);
    struct mount *mount = (struct mount *)((char *)vfs - bpf_core_field_offset(struct mount, mnt));
    /* The path is one in this namespace's tree of mounts, which its
     * processes may have arranged as they liked: the daemon checks it. */
    event->mount_namespace = BPF_CORE_READ(mount, mnt_ns, ns.inum);
    event->incomplete = 1;
    event->depth = KIVIMO_PATH_DEPTH;
    for (int step = 0; step < KIVIMO_PATH_DEPTH; step++) {
        event->names[step][0] = 0;
        struct dentry *root = BPF_CORE_READ(vfs, mnt_root);
        struct dentry *parent = BPF_CORE_READ(dentry, d_parent);
        if (dentry == root || dentry == parent) {
            struct mount *up = BPF_CORE_READ(mount, mnt_parent);
            if (up == mount || !up) {
                event->incomplete = 0;
                event->depth = step;
                return;
            }
            dentry = BPF_CORE_READ(mount, mnt_mountpoint);
            mount = up;
            vfs = (struct vfsmount *)((char *)up + bpf_core_field_offset(struct mount, mnt));
            continue;
        }
        const unsigned char *name = BPF_CORE_READ(dentry, d_name.name);
        long length = bpf_probe_read_kernel_str(event->names[step], KIVIMO_NAME_BYTES, name);
        if (length <= 1 || length >= KIVIMO_NAME_BYTES)
            return;
        dentry = parent;
    }
}

/* Tells the daemon which executable a process runs, once per process and
 * exec; the path itself once per executable. Gives the executable, which
 * the socket's record keeps: whatever the process runs later is not what
 * made the socket. False when the ring had no room: nothing was sent. */
static __always_inline int announce_program(__u32 tgid, struct kivimo_executable *executable)
{
    struct task_struct *task = (struct task_struct *)bpf_get_current_task();
    struct file *exe = BPF_CORE_READ(task, mm, exe_file);
    __u64 identity = (__u64)exe;
    __u32 zero = 0;
    struct announced *last = bpf_map_lookup_elem(&last_announced, &zero);
    if (last && last->tgid == tgid && last->exe == identity) {
        *executable = last->executable;
        return 1;
    }
    struct program *known = bpf_map_lookup_elem(&programs, &tgid);
    if (known && known->exe == identity) {
        *executable = known->executable;
        if (last) {
            last->tgid = tgid;
            last->exe = identity;
            last->executable = known->executable;
        }
        return 1;
    }
    if (exe) {
        executable->inode = BPF_CORE_READ(exe, f_inode, i_ino);
        executable->device = BPF_CORE_READ(exe, f_inode, i_sb, s_dev);
    }
    /* Remembered as announced only once the message is in the ring: a
     * full ring leaves the next socket to try again. */
    struct program remembered = {};
    remembered.exe = identity;
    remembered.executable = *executable;
    bpf_map_update_elem(&programs, &tgid, &remembered, BPF_ANY);

    if (exe && bpf_map_lookup_elem(&executables, executable)) {
        struct kivimo_process_event *process = bpf_ringbuf_reserve(&events, sizeof *process, 0);
        if (!process) {
            bpf_map_delete_elem(&programs, &tgid);
            return 0;
        }
        process->kind = KIVIMO_EVENT_PROCESS;
        process->tgid = tgid;
        process->executable = *executable;
        bpf_ringbuf_submit(process, wake_flags());
        return 1;
    }
    struct kivimo_program_event *event = bpf_ringbuf_reserve(&events, sizeof *event, 0);
    if (!event) {
        bpf_map_delete_elem(&programs, &tgid);
        return 0;
    }
    event->kind = KIVIMO_EVENT_PROGRAM;
    event->tgid = tgid;
    event->depth = 0;
    event->incomplete = 1;
    event->executable = *executable;
    event->mount_namespace = 0;
    event->pad = 0;
    if (exe)
        fill_path(event, exe);
    if (exe && !event->incomplete) {
        __u8 sent = 1;
        bpf_map_update_elem(&executables, executable, &sent, BPF_ANY);
    }
    /* A path the kernel could not give must be read before the process ends. */
    bpf_ringbuf_submit(event, event->incomplete ? BPF_RB_FORCE_WAKEUP : wake_flags());
    return 1;
}

/* Announces the program of the process running here, if it runs the
 * executable given; false when it does not or the ring had no room. Global,
 * and given plain numbers, so that the checker goes through the path walk
 * once, not once for each way a packet reaches it. */
__noinline int announce_again(__u32 tgid, __u64 inode, __u32 device)
{
    struct kivimo_executable executable = {};
    return announce_program(tgid, &executable) && executable.inode == inode && executable.device == device;
}

/* The socket of flow was created while the ring had no room for its
 * program: its owner, when it is the process running here, announces it
 * again. A socket tries a bounded number of times, so that a ring kept full
 * costs each packet no more than a look at its flags. */
static __always_inline void retry_announcement(struct kivimo_flow *flow)
{
    if (flow->announce_retries >= KIVIMO_ANNOUNCE_RETRIES)
        return;
    __u32 tgid = bpf_get_current_pid_tgid() >> 32;
    if (tgid != flow->tgid)
        return;
    flow->announce_retries++;
    if (announce_again(tgid, flow->executable.inode, flow->executable.device))
        __sync_fetch_and_and(&flow->flags, ~KIVIMO_FLOW_UNANNOUNCED);
}

/* A socket that found no record: counted all the same, without owner. */
static __always_inline void overflow_socket(void)
{
    __u32 zero = 0;
    struct kivimo_overflow *lost = bpf_map_lookup_elem(&overflow, &zero);
    if (lost)
        lost->sockets++;
}

static __always_inline void overflow_bytes(__u64 payload, int egress)
{
    __u32 zero = 0;
    struct kivimo_overflow *lost = bpf_map_lookup_elem(&overflow, &zero);
    if (!lost)
        return;
    if (egress)
        lost->bytes_out += payload;
    else
        lost->bytes_in += payload;
}

/* The records charge made, and the ones of it the daemon removed. */
static __always_inline __u64 *charge_counts(__u32 charge, __u64 **removed)
{
    __u32 slot = kivimo_charge_slot(charge);
    if (slot < KIVIMO_CHARGE_SLOTS) {
        *removed = bpf_map_lookup_elem(&removed_slots, &slot);
        return bpf_map_lookup_elem(&charged_slots, &slot);
    }
    __u64 *made = bpf_map_lookup_elem(&charged_records, &charge);
    if (!made) {
        __u64 none = 0;
        bpf_map_update_elem(&charged_records, &charge, &none, BPF_NOEXIST);
        made = bpf_map_lookup_elem(&charged_records, &charge);
    }
    *removed = bpf_map_lookup_elem(&removed_records, &charge);
    return made;
}

static __always_inline __u64 *credit_of(__u32 charge)
{
    __u32 slot = (charge * 2654435761u) >> 26;
    return bpf_map_lookup_elem(&credits, &slot);
}

/* Returns to its charge the room a CPU's slot still held ahead. */
static __always_inline void return_credit(__u64 credit)
{
    __u32 left = (__u32)credit;
    if (left == 0)
        return;
    __u64 *removed = 0;
    __u64 *made = charge_counts((__u32)(credit >> 32), &removed);
    if (made)
        __sync_fetch_and_add(made, -(__u64)left);
}

/* Takes room for one more record of charge, unless its share is held. A
 * program here may interrupt another on the same CPU: each slot changes
 * only by compare-and-swap. */
static __always_inline int take_room(__u32 charge)
{
    __u64 *credit = credit_of(charge);
    __u64 seen = credit ? *credit : 0;
    if (credit && (__u32)(seen >> 32) == charge && (__u32)seen != 0
        && __sync_val_compare_and_swap(credit, seen, seen - 1) == seen)
        return 1;
    __u64 *removed = 0;
    __u64 *made = charge_counts(charge, &removed);
    if (!made)
        return 0;
    __s64 held = (__s64)(*made - (removed ? *removed : 0));
    __u32 batch = credit_batch;
    if (credit && batch > 1 && held + (__s64)batch <= KIVIMO_FLOW_SHARE
        && __sync_val_compare_and_swap(credit, seen, (__u64)charge << 32 | (batch - 1)) == seen) {
        __sync_fetch_and_add(made, batch);
        return_credit(seen);
        return 1;
    }
    if (held >= KIVIMO_FLOW_SHARE)
        return 0;
    __sync_fetch_and_add(made, 1);
    return 1;
}

static __always_inline void give_back_room(__u32 charge)
{
    __u64 *credit = credit_of(charge);
    if (credit) {
        __u64 seen = *credit;
        if ((__u32)(seen >> 32) == charge && (__u32)seen < credit_batch
            && __sync_val_compare_and_swap(credit, seen, seen + 1) == seen)
            return;
    }
    __u64 *removed = 0;
    __u64 *made = charge_counts(charge, &removed);
    if (made)
        __sync_fetch_and_add(made, (__u64)-1);
}

/* Adds a record within its charge's share; false when there is no room. */
static __always_inline int add_record(__u64 *cookie, struct kivimo_flow *flow)
{
    if (!take_room(flow->charged))
        return 0;
    if (bpf_map_update_elem(&flows, cookie, flow, BPF_NOEXIST) != 0) {
        give_back_room(flow->charged);
        return 0;
    }
    return 1;
}

/* A socket over its user's share keeps its creator with itself: the record
 * its first payload makes then has that owner and executable, never the
 * program that holds the socket by then. */
static __always_inline void keep_owner(struct bpf_sock *sk, struct kivimo_flow *flow)
{
    overflow_socket();
    struct kivimo_owner *owner = bpf_sk_storage_get(&owners, sk, 0, BPF_SK_STORAGE_GET_F_CREATE);
    if (!owner)
        return;
    owner->tgid = flow->tgid;
    owner->uid = flow->uid;
    owner->executable = flow->executable;
}

/* Gives flow the owner kept with the socket, if any. */
static __always_inline int owner_kept(struct kivimo_flow *flow, void *sk)
{
    struct kivimo_owner *owner = bpf_sk_storage_get(&owners, sk, 0, 0);
    if (!owner)
        return 0;
    flow->tgid = owner->tgid;
    flow->uid = owner->uid;
    flow->executable = owner->executable;
    flow->flags |= KIVIMO_FLOW_OWNED;
    return 1;
}

/* Every IP socket a program creates, whatever its protocol: TCP, UDP,
 * UDP-Lite, ping, SCTP, MPTCP, raw. */
SEC("cgroup/sock_create")
int sock_create(struct bpf_sock *sk)
{
    if (sk->family != AF_INET && sk->family != AF_INET6)
        return 1;
    __u64 cookie = bpf_get_socket_cookie(sk);
    __u64 pid_tgid = bpf_get_current_pid_tgid();
    struct kivimo_flow flow = {};
    flow.tgid = pid_tgid >> 32;
    flow.uid = (__u32)bpf_get_current_uid_gid();
    flow.charged = flow.uid;
    flow.protocol = sk->protocol;
    flow.flags = KIVIMO_FLOW_OWNED;
    if (!announce_program(flow.tgid, &flow.executable))
        flow.flags |= KIVIMO_FLOW_UNANNOUNCED;
    /* Over its share, the socket's first payload makes a record of its own
     * with the owner kept here. */
    if (!add_record(&cookie, &flow))
        keep_owner(sk, &flow);
    return 1;
}

/* Where a listening socket would stand in the listeners map. */
static __always_inline void listener_key(struct kivimo_listener_key *key, struct bpf_sock *sk, __u64 netns)
{
    key->netns = netns;
    key->family = sk->family;
    key->port = sk->src_port;
    if (sk->family == AF_INET) {
        __u32 address = sk->src_ip4;
        __builtin_memcpy(key->address, &address, 4);
    } else {
        __u32 address[4] = {sk->src_ip6[0], sk->src_ip6[1], sk->src_ip6[2], sk->src_ip6[3]};
        __builtin_memcpy(key->address, address, 16);
    }
}

/* Takes room for one more entry of uid in the listeners map, unless its
 * share is held. */
static __always_inline int take_listener_room(__u32 uid)
{
    __u32 *held = bpf_map_lookup_elem(&listener_shares, &uid);
    if (!held) {
        __u32 none = 0;
        bpf_map_update_elem(&listener_shares, &uid, &none, BPF_NOEXIST);
        held = bpf_map_lookup_elem(&listener_shares, &uid);
        if (!held)
            return 0;
    }
    if (*held >= LISTENER_SHARE)
        return 0;
    __sync_fetch_and_add(held, 1);
    return 1;
}

static __always_inline void give_back_listener_room(__u32 uid)
{
    __u32 *held = bpf_map_lookup_elem(&listener_shares, &uid);
    if (held && *held > 0)
        __sync_fetch_and_add(held, -1);
}

/* The cookie of the MPTCP socket sk is a subflow of, or 0. */
static __always_inline __u64 mptcp_parent(struct bpf_sock *sk)
{
    struct mptcp_sock *msk = bpf_skc_to_mptcp_sock(sk);
    if (!msk)
        return 0;
    return BPF_CORE_READ(msk, sk.icsk_inet.sk.__sk_common.skc_cookie.counter);
}

/* Puts listener in the listeners map at key, within its user's share, and
 * notes where it stands for its release. */
static __always_inline int enter_listener(struct kivimo_listener_key *key, struct kivimo_listener *listener)
{
    if (!take_listener_room(listener->uid))
        return 0;
    if (bpf_map_update_elem(&listening, &listener->cookie, key, BPF_ANY) != 0) {
        give_back_listener_room(listener->uid);
        return 0;
    }
    /* A socket listening there before (its port reused) leaves the entry. */
    struct kivimo_listener *before = bpf_map_lookup_elem(&listeners, key);
    if (before && before->cookie != listener->cookie)
        give_back_listener_room(before->uid);
    bpf_map_update_elem(&listeners, key, listener, BPF_ANY);
    return 1;
}

/* A listening socket without record (over its user's share) enters with the
 * owner kept with it, unless it stands there already. */
static __always_inline void note_unrecorded_listener(struct __sk_buff *skb, struct bpf_sock *sk, __u64 cookie,
                                                     __u64 *noted)
{
    struct kivimo_owner *owner = bpf_sk_storage_get(&owners, sk, 0, 0);
    if (!owner)
        return;
    struct kivimo_listener_key key = {};
    listener_key(&key, sk, bpf_get_netns_cookie(skb));
    struct kivimo_listener *before = bpf_map_lookup_elem(&listeners, &key);
    struct kivimo_listener listener = {};
    listener.cookie = cookie;
    listener.tgid = owner->tgid;
    listener.uid = owner->uid;
    listener.executable = owner->executable;
    if ((before && before->cookie == cookie) || enter_listener(&key, &listener)) {
        if (noted)
            *noted = cookie;
    }
}

/* A connection request reached sk, listening: sk enters the listeners map
 * with the owner its own record has, once. A listening MPTCP socket listens
 * through a subflow of the kernel's, which stands in with its record. */
static __always_inline void note_listener(struct __sk_buff *skb, struct bpf_sock *sk)
{
    /* Each connection request after the first finds its listener marked. */
    __u64 seen = bpf_get_socket_cookie(skb);
    __u32 zero = 0;
    __u64 *noted = bpf_map_lookup_elem(&noted_listener, &zero);
    if (noted && *noted == seen)
        return;
    __u64 cookie = seen;
    struct kivimo_flow *flow = bpf_map_lookup_elem(&flows, &cookie);
    if (!flow) {
        cookie = mptcp_parent(sk);
        if (!cookie) {
            note_unrecorded_listener(skb, sk, seen, noted);
            return;
        }
        flow = bpf_map_lookup_elem(&flows, &cookie);
    }
    if (!flow || !(flow->flags & KIVIMO_FLOW_OWNED))
        return;
    if (flow->flags & KIVIMO_FLOW_LISTENS) {
        if (noted)
            *noted = seen;
        return;
    }
    struct kivimo_listener_key key = {};
    listener_key(&key, sk, bpf_get_netns_cookie(skb));
    struct kivimo_listener listener = {};
    listener.cookie = cookie;
    listener.tgid = flow->tgid;
    listener.uid = flow->uid;
    listener.executable = flow->executable;
    if (enter_listener(&key, &listener))
        __sync_fetch_and_or(&flow->flags, KIVIMO_FLOW_LISTENS);
}

/* Marks the counts final, once. The record itself hands them over: the
 * daemon reads and removes it. A delete or a message here would cost every
 * closing socket's program. */
static __always_inline void finish(struct kivimo_flow *flow, __u64 cookie)
{
    if (__sync_fetch_and_or(&flow->flags, KIVIMO_FLOW_FINISHED) & KIVIMO_FLOW_FINISHED)
        return;
    __u32 zero = 0;
    struct kivimo_finished_list *list = bpf_map_lookup_elem(&finished_keys, &zero);
    if (!list)
        return;
    list->keys[list->written & (KIVIMO_FINISHED_SLOTS - 1)] = cookie;
    /* The key before the count that shows it. */
    asm volatile("" ::: "memory");
    list->written++;
    if (++list->waiting < WAKE_FINISHED)
        return;
    list->waiting = 0;
    struct kivimo_finished_event *event = bpf_ringbuf_reserve(&events, sizeof *event, 0);
    if (!event)
        return;
    event->kind = KIVIMO_EVENT_FINISHED;
    event->pad = 0;
    bpf_ringbuf_submit(event, BPF_RB_FORCE_WAKEUP);
}

/* A socket accepted by a server: no process created it, so it takes the
 * owner of the socket listening at its address (or at any address) in its
 * namespace. */
static __always_inline void own_by_listener(struct kivimo_flow *flow, struct __sk_buff *skb, struct bpf_sock *sk)
{
    struct kivimo_listener_key key = {};
    listener_key(&key, sk, bpf_get_netns_cookie(skb));
    struct kivimo_listener *listener = bpf_map_lookup_elem(&listeners, &key);
    if (!listener) {
        __builtin_memset(key.address, 0, sizeof key.address);
        listener = bpf_map_lookup_elem(&listeners, &key);
    }
    if (!listener && key.family == AF_INET) {
        /* An IPv4 connection to a socket listening on both families. */
        key.family = AF_INET6;
        listener = bpf_map_lookup_elem(&listeners, &key);
    }
    if (!listener)
        return;
    flow->tgid = listener->tgid;
    flow->uid = listener->uid;
    flow->executable = listener->executable;
    flow->charged = KIVIMO_CHARGE_ACCEPTED;
    flow->flags |= KIVIMO_FLOW_OWNED;
}

/* A TCP socket is done once its program let go of it and its FIN went out
 * (or a reset went either way): TCP sends the FIN after the last payload
 * the program wrote, and what arrives after the program closed the socket
 * is never read by it. So arriving FINs need no look at the records.
 * Watching the packets costs less than a callback at every state change. */
static __always_inline int tcp_done(__u32 flags)
{
    return (flags & (KIVIMO_FLOW_RELEASED | KIVIMO_FLOW_SUBFLOW)) && (flags & KIVIMO_FLOW_FIN_SENT);
}

/* A subflow of an MPTCP socket, which no process created: it takes the
 * owner of that socket (whose record, or the socket itself, has it), and is
 * charged to that owner's share. One whose MPTCP socket a server accepted
 * takes its listener's owner after this. */
static __always_inline int own_by_mptcp(struct kivimo_flow *flow, struct bpf_sock *sk)
{
    __u64 parent = mptcp_parent(sk);
    if (!parent)
        return 0;
    flow->socket = parent;
    flow->flags |= KIVIMO_FLOW_SUBFLOW;
    struct kivimo_flow *owner = bpf_map_lookup_elem(&flows, &parent);
    if (owner && (owner->flags & KIVIMO_FLOW_OWNED)) {
        flow->tgid = owner->tgid;
        flow->uid = owner->uid;
        flow->executable = owner->executable;
        flow->charged = owner->charged;
        flow->flags |= KIVIMO_FLOW_OWNED;
        return 1;
    }
    struct mptcp_sock *msk = bpf_skc_to_mptcp_sock(sk);
    return msk && owner_kept(flow, msk);
}

/* A listening socket's release takes it out of the listeners map. */
static __always_inline void leave_listeners(__u64 cookie)
{
    struct kivimo_listener_key *key = bpf_map_lookup_elem(&listening, &cookie);
    if (!key)
        return;
    struct kivimo_listener *listener = bpf_map_lookup_elem(&listeners, key);
    if (listener && listener->cookie == cookie) {
        give_back_listener_room(listener->uid);
        bpf_map_delete_elem(&listeners, key);
    }
    bpf_map_delete_elem(&listening, &cookie);
}

SEC("cgroup/sock_release")
int sock_release(struct bpf_sock *sk)
{
    __u64 cookie = bpf_get_socket_cookie(sk);
    struct kivimo_flow *flow = bpf_map_lookup_elem(&flows, &cookie);
    if (!flow) {
        /* One over its user's share may have listened all the same. */
        if (sk->state == TCP_LISTEN)
            leave_listeners(cookie);
        return 1;
    }
    if (flow->flags & KIVIMO_FLOW_FINISHED)
        return 1;
    /* Usually the owner closing it, still running its program. */
    if (flow->flags & KIVIMO_FLOW_UNANNOUNCED)
        retry_announcement(flow);
    if (flow->flags & KIVIMO_FLOW_LISTENS)
        leave_listeners(cookie);
    /* A connected TCP socket still sends what its program wrote after this. */
    __u32 state = sk->state;
    /* So does an MPTCP socket, through its subflows, which take its owner
     * from this record: it stays until the daemon lets it go. */
    if ((flow->protocol == IPPROTO_TCP || flow->protocol == IPPROTO_MPTCP)
        && (state == TCP_ESTABLISHED || state == TCP_CLOSE_WAIT)) {
        __u32 flags = __sync_fetch_and_or(&flow->flags, KIVIMO_FLOW_RELEASED) | KIVIMO_FLOW_RELEASED;
        if (tcp_done(flags))
            finish(flow, cookie);
        return 1;
    }
    /* A socket that carried no byte (nor has a record of another remote)
     * leaves nothing to hand over: its record goes here, so that sockets
     * opened and closed in a loop never wake the daemon. */
    if (flow->bytes_in == 0 && flow->bytes_out == 0 && !(flow->flags & KIVIMO_FLOW_HAS_REMOTE)) {
        __u32 charge = flow->charged;
        if (bpf_map_delete_elem(&flows, &cookie) == 0)
            give_back_room(charge);
        return 1;
    }
    finish(flow, cookie);
    return 1;
}

/* Hands the start of a payload to the daemon, which names hosts from DNS
 * answers and TLS server names; nothing here ever sends a packet. */
static __always_inline void capture(struct __sk_buff *skb, __u32 kind, __u32 offset, __u64 payload, __u64 cookie,
                                    struct kivimo_flow *flow)
{
    __u32 length = payload > KIVIMO_CAPTURE_BYTES ? KIVIMO_CAPTURE_BYTES : (__u32)payload;
    if (length == 0 || offset > 128 || !capture_allowed(flow))
        return;
    struct kivimo_capture_event *event = bpf_ringbuf_reserve(&captures, sizeof *event, 0);
    if (!event)
        return;
    event->kind = kind;
    event->cookie = cookie;
    event->tgid = flow->tgid;
    event->flags = flow->flags;
    event->executable = flow->executable;
    event->uid = flow->uid;
    event->protocol = flow->protocol;
    /* The compiler knows length is above zero; the checker must see it. */
    asm volatile("" : "+r"(length));
    if (length < 1 || length > KIVIMO_CAPTURE_BYTES || bpf_skb_load_bytes(skb, offset, event->data, length) != 0) {
        bpf_ringbuf_discard(event, BPF_RB_NO_WAKEUP);
        return;
    }
    event->length = length;
    bpf_ringbuf_submit(event, capture_wake_flags());
}

/* The packet's remote address, IPv4 in the first word. */
static __always_inline int read_remote(struct __sk_buff *skb, __u32 *address, __u8 *ip, void *data_end,
                                       __u32 address_offset, __u32 address_bytes)
{
    if ((void *)(ip + 40) <= data_end) {
        __builtin_memcpy(address, ip + address_offset, 16);
        if (address_bytes == 4)
            address[1] = address[2] = address[3] = 0;
        return 1;
    }
    return bpf_skb_load_bytes(skb, address_offset, address, address_bytes == 16 ? 16 : 4) == 0;
}

static __always_inline int same_server(const __u32 *address, struct kivimo_flow *flow)
{
    const __u32 *server = (const __u32 *)flow->dns_server;
    return address[0] == server[0] && address[1] == server[1] && address[2] == server[2] && address[3] == server[3];
}

/* Remembers a DNS query the socket sends: the server and the id here, the
 * question at the daemon. Over TCP the id follows the message's length. */
static __always_inline void note_query(struct __sk_buff *skb, struct kivimo_flow *flow, __u8 *ip, void *data_end,
                                       __u32 address_offset, __u32 address_bytes, __u32 offset, __u64 payload,
                                       __u64 cookie)
{
    __u32 at = flow->protocol == IPPROTO_TCP ? offset + 2 : offset;
    __u16 id = 0;
    if (at > 256 || bpf_skb_load_bytes(skb, at, &id, 2) != 0)
        return;
    __u32 server[4] = {};
    if (!read_remote(skb, server, ip, data_end, address_offset, address_bytes))
        return;
    if (!same_server(server, flow)) {
        __u32 *kept = (__u32 *)flow->dns_server;
        kept[0] = server[0];
        kept[1] = server[1];
        kept[2] = server[2];
        kept[3] = server[3];
        flow->dns_ids[0] = flow->dns_ids[1] = flow->dns_ids[2] = flow->dns_ids[3] = id;
    }
    flow->dns_ids[flow->dns_queries++ & 3] = id;
    capture(skb, KIVIMO_EVENT_QUERY, offset, payload, cookie, flow);
}

/* Whether a packet from port 53 answers one of the socket's own queries:
 * from the server it asked, with an id it sent. */
static __always_inline int answers_query(struct __sk_buff *skb, struct kivimo_flow *flow, __u8 *ip, void *data_end,
                                         __u32 address_offset, __u32 address_bytes, __u32 offset)
{
    if (flow->dns_queries == 0)
        return 0;
    if (flow->protocol == IPPROTO_TCP)
        offset += 2;
    __u16 id = 0;
    if (offset > 256 || bpf_skb_load_bytes(skb, offset, &id, 2) != 0)
        return 0;
    if (id != flow->dns_ids[0] && id != flow->dns_ids[1] && id != flow->dns_ids[2] && id != flow->dns_ids[3])
        return 0;
    __u32 server[4] = {};
    return read_remote(skb, server, ip, data_end, address_offset, address_bytes) && same_server(server, flow);
}

/* The record of a UDP socket's datagrams with remote (and port), when that
 * is not the socket's first remote: keyed apart from every socket cookie
 * (those stay below 2^63). A key two remotes of the socket share leaves the
 * second with the first's record. */
static __always_inline struct kivimo_flow *remote_part(__u64 cookie, struct kivimo_flow *flow, const __u32 *remote,
                                                       __u16 port, int egress, __u64 payload)
{
    const __u32 *first = (const __u32 *)flow->remote;
    if (remote[0] == first[0] && remote[1] == first[1] && remote[2] == first[2] && remote[3] == first[3]
        && port == flow->remote_port)
        return flow;
    __u64 mix = cookie * 0x9e3779b97f4a7c15ull;
    mix ^= ((__u64)remote[0] << 32 | remote[1]) * 0xc2b2ae3d27d4eb4full;
    mix ^= ((__u64)remote[2] << 32 | remote[3]) * 0x165667b19e3779f9ull;
    mix ^= (__u64)port * 0x27d4eb2f165667c5ull;
    __u64 key = (mix >> 1) | (1ull << 63);
    struct kivimo_flow *part = bpf_map_lookup_elem(&flows, &key);
    if (!part) {
        struct kivimo_flow fresh = {};
        fresh.tgid = flow->tgid;
        fresh.uid = flow->uid;
        fresh.charged = flow->charged;
        fresh.executable = flow->executable;
        fresh.protocol = flow->protocol;
        fresh.remote_family = flow->remote_family;
        fresh.local_port = flow->local_port;
        fresh.remote_port = port;
        __u32 *kept = (__u32 *)fresh.remote;
        kept[0] = remote[0];
        kept[1] = remote[1];
        kept[2] = remote[2];
        kept[3] = remote[3];
        fresh.flags = (flow->flags & KIVIMO_FLOW_OWNED) | KIVIMO_FLOW_HAS_REMOTE | KIVIMO_FLOW_PART;
        fresh.socket = cookie;
        if (!add_record(&key, &fresh)) {
            part = bpf_map_lookup_elem(&flows, &key);
            if (!part) {
                overflow_bytes(payload, egress);
                return 0;
            }
        } else {
            part = bpf_map_lookup_elem(&flows, &key);
        }
    }
    if (!part || part->socket != cookie)
        return flow;
    const __u32 *theirs = (const __u32 *)part->remote;
    if (remote[0] != theirs[0] || remote[1] != theirs[1] || remote[2] != theirs[2] || remote[3] != theirs[3])
        return flow;
    return part;
}

/* A connection request reached a listening socket, with or without data: its
 * listener's owner is what the connection's socket will inherit. */
static __always_inline void note_request(struct __sk_buff *skb, struct bpf_sock *any)
{
    struct bpf_sock *listening = bpf_sk_fullsock(any);
    if (listening && listening->state == TCP_LISTEN)
        note_listener(skb, listening);
}

/* The sequence number just past a TCP segment's payload: a SYN takes one
 * number before its data. */
static __always_inline __u32 payload_end(__u32 sequence, __u64 payload, __u8 tcp_flags)
{
    return bpf_ntohl(sequence) + (__u32)payload + ((tcp_flags & TCP_SYN) ? 1 : 0);
}

/* Payload that reaches a listening socket: data on a connection request
 * (TCP Fast Open) or a client's first segment while its connection is still
 * in the handshake. It belongs to the connection it opens, which has no
 * socket of its own yet, so it gets a record of its own, keyed by listener
 * and peer, owned as the accepted socket will be, and final at once: the
 * daemon reads and removes it at its next scan. Its sequence mark is that
 * connection's alone (a SYN of another connection from the same peer and
 * port is told apart by its first sequence number), so data a server without
 * Fast Open dropped from the SYN and got again with the handshake's last ACK
 * counts once. The listener's own record and marks are never touched. */
static __always_inline void count_handshake(struct __sk_buff *skb, struct bpf_sock *listening, const __u32 *remote,
                                            __u16 family, __u16 remote_port, __u32 sequence, __u8 tcp_flags,
                                            __u64 payload)
{
    __u64 listener = bpf_get_socket_cookie(skb);
    __u64 mix = listener * 0x9e3779b97f4a7c15ull;
    mix ^= ((__u64)remote[0] << 32 | remote[1]) * 0xc2b2ae3d27d4eb4full;
    mix ^= ((__u64)remote[2] << 32 | remote[3]) * 0x165667b19e3779f9ull;
    mix ^= ((__u64)remote_port << 16 | listening->src_port) * 0x85ebca77c2b2ae63ull;
    __u64 key = (mix >> 1) | (1ull << 63);
    __u32 end = payload_end(sequence, payload, tcp_flags);
    __u32 first = bpf_ntohl(sequence);
    struct kivimo_flow *known = bpf_map_lookup_elem(&flows, &key);
    if (known) {
        const __u32 *theirs = (const __u32 *)known->remote;
        if (known->socket != listener || known->remote_port != remote_port || remote[0] != theirs[0]
            || remote[1] != theirs[1] || remote[2] != theirs[2] || remote[3] != theirs[3]
            || ((tcp_flags & TCP_SYN) && known->sent_end != first)) {
            overflow_bytes(payload, 0);
            return;
        }
        __s32 ahead = (__s32)(end - known->received_end);
        if (ahead > 0) {
            known->received_end = end;
            __sync_fetch_and_add(&known->bytes_in, (__u64)ahead);
        }
        return;
    }
    struct kivimo_flow fresh = {};
    fresh.protocol = IPPROTO_TCP;
    fresh.remote_family = family;
    fresh.local_port = listening->src_port;
    fresh.remote_port = remote_port;
    __builtin_memcpy(fresh.remote, remote, sizeof fresh.remote);
    fresh.bytes_in = payload;
    fresh.received_end = end;
    /* Which connection the mark is of: its SYN's sequence number. */
    fresh.sent_end = (tcp_flags & TCP_SYN) ? first : first - 1;
    fresh.socket = listener;
    fresh.charged = KIVIMO_CHARGE_UNOWNED;
    struct kivimo_flow *owner = bpf_map_lookup_elem(&flows, &listener);
    if (owner && (owner->flags & KIVIMO_FLOW_OWNED)) {
        fresh.tgid = owner->tgid;
        fresh.uid = owner->uid;
        fresh.executable = owner->executable;
        fresh.charged = KIVIMO_CHARGE_ACCEPTED;
        fresh.flags = KIVIMO_FLOW_OWNED;
    } else {
        own_by_listener(&fresh, skb, listening);
    }
    fresh.flags |= KIVIMO_FLOW_HAS_REMOTE | KIVIMO_FLOW_PART | KIVIMO_FLOW_RECEIVED_SEQUENCE;
    if (!add_record(&key, &fresh)) {
        overflow_bytes(payload, 0);
        return;
    }
    struct kivimo_flow *made = bpf_map_lookup_elem(&flows, &key);
    if (made)
        finish(made, key);
}

/* Whether an IPv6 next header is an extension header walked past. */
static __always_inline int ipv6_extension(__u8 next)
{
    return next == IPV6_HOP_BY_HOP || next == IPV6_ROUTING || next == IPV6_FRAGMENT || next == IPV6_AUTHENTICATION
        || next == IPV6_DESTINATION;
}

/* Walks an IPv6 packet's extension headers (hop-by-hop, routing, fragment,
 * authentication, destination options), a few at most, to its transport
 * header: its protocol and offset. False when the transport cannot be
 * reached: a later fragment, too many headers, a header cut short. */
static __always_inline int ipv6_transport(struct __sk_buff *skb, __u8 *protocol, __u32 *offset)
{
    __u8 next = *protocol;
    __u32 at = 40;
#pragma unroll
    for (int i = 0; i < IPV6_EXTENSIONS; i++) {
        if (!ipv6_extension(next)) {
            *protocol = next;
            *offset = at;
            return 1;
        }
        __u8 header[4] = {};
        if (bpf_skb_load_bytes(skb, at, header, sizeof header) != 0)
            return 0;
        if (next == IPV6_FRAGMENT) {
            /* Only the first fragment holds the transport header. */
            if ((header[2] << 8 | header[3]) & 0xfff8)
                return 0;
            at += 8;
        } else if (next == IPV6_AUTHENTICATION) {
            at += (header[1] + 2) * 4;
        } else {
            at += (header[1] + 1) * 8;
        }
        next = header[0];
        if (at > IP_HEADERS_MAX)
            return 0;
    }
    if (ipv6_extension(next))
        return 0;
    *protocol = next;
    *offset = at;
    return 1;
}

/* The header length of a transport other than TCP and UDP, and its ports
 * where it has them (UDP-Lite, SCTP); ICMP's echo header; 0 for the rest,
 * whose bytes all count. */
static __always_inline __u32 other_transport(struct __sk_buff *skb, __u8 protocol, __u32 offset, __u16 *ports)
{
    if (protocol == IPPROTO_UDPLITE || protocol == IPPROTO_SCTP) {
        if (bpf_skb_load_bytes(skb, offset, ports, 4) != 0)
            ports[0] = ports[1] = 0;
        return protocol == IPPROTO_SCTP ? 12 : 8;
    }
    if (protocol == IPPROTO_ICMP || protocol == IPPROTO_ICMPV6)
        return 8;
    return 0;
}

/* Adds one packet's payload to its socket's counts. */
static __always_inline int count(struct __sk_buff *skb, int egress)
{
    struct bpf_sock *any = skb->sk;
    if (!any)
        return 1;

    /* The headers are read in place when the packet's linear part holds
     * them, which is nearly always; a helper call per field costs more. */
    void *data = (void *)(long)skb->data;
    void *data_end = (void *)(long)skb->data_end;
    __u8 *ip = data;
    __u8 first = 0;
    if ((void *)(ip + 1) <= data_end)
        first = ip[0];
    else if (bpf_skb_load_bytes(skb, 0, &first, 1) != 0)
        return 1;
    __u32 network_bytes;
    __u32 address_offset;
    __u16 family;
    __u32 address_bytes;
    __u32 protocol_offset;
    if ((first >> 4) == 4) {
        network_bytes = (first & 0xf) * 4;
        address_offset = egress ? 16 : 12;
        family = AF_INET;
        address_bytes = 4;
        protocol_offset = 9;
    } else if ((first >> 4) == 6) {
        network_bytes = 40;
        address_offset = egress ? 24 : 8;
        family = AF_INET6;
        address_bytes = 16;
        protocol_offset = 6;
    } else {
        return 1;
    }
    /* The packet's protocol is its socket's: the socket itself is looked at
     * only for packets that change its counts. */
    __u8 protocol = 0;
    if ((void *)(ip + 40) <= data_end)
        protocol = ip[protocol_offset];
    else if (bpf_skb_load_bytes(skb, protocol_offset, &protocol, 1) != 0)
        return 1;
    /* A packet whose transport cannot be reached still counts, all of it
     * past the headers walked, as its socket's. */
    int reachable = 1;
    if (family == AF_INET6 && ipv6_extension(protocol)) {
        __u32 walked = 40;
        reachable = ipv6_transport(skb, &protocol, &walked);
        network_bytes = walked > IP_HEADERS_MAX ? IP_HEADERS_MAX : walked;
    }
    __u16 ports[2] = {};
    __u8 tcp[2] = {};
    __u32 sequence = 0;
    __u32 transport_bytes = 0;
    if (reachable && (protocol == IPPROTO_TCP || protocol == IPPROTO_UDP)) {
        __u8 *transport = ip + network_bytes;
        if (network_bytes <= 60 && (void *)(transport + 14) <= data_end) {
            ports[0] = *(__u16 *)transport;
            ports[1] = *(__u16 *)(transport + 2);
            sequence = *(__u32 *)(transport + 4);
            tcp[0] = transport[12];
            tcp[1] = transport[13];
        } else {
            if (bpf_skb_load_bytes(skb, network_bytes, ports, sizeof ports) != 0)
                return 1;
            if (protocol == IPPROTO_TCP
                && (bpf_skb_load_bytes(skb, network_bytes + 4, &sequence, 4) != 0
                    || bpf_skb_load_bytes(skb, network_bytes + 12, tcp, 2) != 0))
                return 1;
        }
        transport_bytes = protocol == IPPROTO_TCP ? (tcp[0] >> 4) * 4 : 8;
    } else if (reachable) {
        transport_bytes = other_transport(skb, protocol, network_bytes, ports);
    }
    __u64 payload = skb->len > network_bytes + transport_bytes ? skb->len - network_bytes - transport_bytes : 0;

    int ported = reachable && (protocol == IPPROTO_TCP || protocol == IPPROTO_UDP);
    int stream = ported && protocol == IPPROTO_TCP;
    int ending = stream && (tcp[1] & (egress ? TCP_FIN | TCP_RST : TCP_RST));
    if (!egress && stream && (tcp[1] & (TCP_SYN | TCP_ACK)) == TCP_SYN)
        note_request(skb, any);
    /* Most packets without payload (ACKs) change nothing. */
    if (payload == 0 && !ending)
        return 1;
    struct bpf_sock *sk = bpf_sk_fullsock(any);
    if (!sk)
        return 1;
    if (sk->protocol != protocol || sk->type == SOCK_RAW) {
        /* TCP and UDP packets belong to sockets of theirs only; a raw
         * socket's bytes, or ones whose transport was not reached, count
         * under the socket's protocol, as bytes, nothing more. */
        if (reachable && sk->type != SOCK_RAW && (protocol == IPPROTO_TCP || protocol == IPPROTO_UDP))
            return 1;
        protocol = sk->protocol;
        ported = 0;
        stream = 0;
        ending = 0;
    }
    if (!egress && stream && sk->state == TCP_LISTEN) {
        __u32 remote[4] = {};
        if (payload && read_remote(skb, remote, ip, data_end, address_offset, address_bytes))
            count_handshake(skb, sk, remote, family, ports[0], sequence, tcp[1], payload);
        return 1;
    }

    __u64 cookie = bpf_get_socket_cookie(skb);
    struct kivimo_flow *flow = bpf_map_lookup_elem(&flows, &cookie);
    if (!flow) {
        /* Only payload makes a record: a late ACK or FIN of a socket already
         * handed over must not bring it back. */
        if (payload == 0)
            return 1;
        /* A socket older than these programs, one over its user's share,
         * a subflow of an MPTCP socket, or one a server accepted. */
        struct kivimo_flow fresh = {};
        fresh.protocol = protocol;
        fresh.local_port = sk->src_port;
        fresh.charged = KIVIMO_CHARGE_UNOWNED;
        if (!owner_kept(&fresh, sk) && !(stream && own_by_mptcp(&fresh, sk)) && stream)
            own_by_listener(&fresh, skb, sk);
        /* The kernel's own raw sockets (its ICMP replies) have no program:
         * one of a program has its record from its creation. */
        if (!(fresh.flags & KIVIMO_FLOW_OWNED) && sk->type == SOCK_RAW)
            return 1;
        int added = add_record(&cookie, &fresh);
        if (!added && fresh.charged != KIVIMO_CHARGE_UNOWNED && !bpf_map_lookup_elem(&flows, &cookie)) {
            /* A subflow over its owner's share: still its owner's bytes. */
            fresh.charged = KIVIMO_CHARGE_UNOWNED;
            added = add_record(&cookie, &fresh);
        }
        if (!added) {
            /* Another CPU made it meanwhile, or there is no room. */
            flow = bpf_map_lookup_elem(&flows, &cookie);
            if (!flow) {
                overflow_bytes(payload, egress);
                return 1;
            }
        } else {
            flow = bpf_map_lookup_elem(&flows, &cookie);
            if (!flow)
                return 1;
        }
    }
    /* Final, and waiting for the daemon: late packets of the socket change
     * nothing. */
    if (flow->flags & KIVIMO_FLOW_FINISHED)
        return 1;
    /* Payload a program sends mostly leaves in its own process. */
    if (egress && (flow->flags & KIVIMO_FLOW_UNANNOUNCED))
        retry_announcement(flow);
    if (!(flow->flags & KIVIMO_FLOW_HAS_REMOTE)) {
        if ((void *)(ip + 40) <= data_end) {
            __builtin_memcpy(flow->remote, ip + address_offset, 16);
            /* An IPv4 address is the first four bytes. */
            if (address_bytes == 4)
                __builtin_memset(flow->remote + 4, 0, 12);
        } else if (address_bytes == 4) {
            bpf_skb_load_bytes(skb, address_offset, flow->remote, 4);
        } else {
            bpf_skb_load_bytes(skb, address_offset, flow->remote, 16);
        }
        flow->remote_port = egress ? ports[1] : ports[0];
        flow->remote_family = family;
        __sync_fetch_and_or(&flow->flags, KIVIMO_FLOW_HAS_REMOTE);
    } else if (!stream && payload) {
        /* The bytes of a socket without connection (UDP, UDP-Lite, ping,
         * raw...) go to each remote they went to or came from. */
        __u32 remote[4] = {};
        if (!read_remote(skb, remote, ip, data_end, address_offset, address_bytes))
            return 1;
        flow = remote_part(cookie, flow, remote, egress ? ports[1] : ports[0], egress, payload);
        if (!flow)
            return 1;
    }
    if (payload && ported) {
        const __u16 dns = bpf_htons(53);
        if (egress && ports[1] == dns)
            note_query(skb, flow, ip, data_end, address_offset, address_bytes, network_bytes + transport_bytes, payload,
                       cookie);
        else if (!egress && ports[0] == dns) {
            if (answers_query(skb, flow, ip, data_end, address_offset, address_bytes, network_bytes + transport_bytes))
                capture(skb, KIVIMO_EVENT_DNS, network_bytes + transport_bytes, payload, cookie, flow);
        } else if (egress && stream && flow->bytes_out == 0 && payload > 5) {
            __u8 record = 0;
            __u8 *start = ip + network_bytes + transport_bytes;
            if ((void *)(start + 1) <= data_end)
                record = *start;
            else
                bpf_skb_load_bytes(skb, network_bytes + transport_bytes, &record, 1);
            if (record == 0x16)
                capture(skb, KIVIMO_EVENT_HELLO, network_bytes + transport_bytes, payload, cookie, flow);
        }
    }
    /* TCP counts what it carried once: only payload beyond the furthest
     * seen each way is new, and a retransmission is not. */
    if (payload && stream) {
        __u32 end = payload_end(sequence, payload, tcp[1]);
        __u32 *furthest = egress ? &flow->sent_end : &flow->received_end;
        __u32 seen = egress ? KIVIMO_FLOW_SENT_SEQUENCE : KIVIMO_FLOW_RECEIVED_SEQUENCE;
        if (flow->flags & seen) {
            __s32 ahead = (__s32)(end - *furthest);
            payload = ahead > 0 ? (__u64)ahead : 0;
        } else {
            __sync_fetch_and_or(&flow->flags, seen);
        }
        if (payload)
            *furthest = end;
    }
    if (payload) {
        if (egress)
            __sync_fetch_and_add(&flow->bytes_out, payload);
        else
            __sync_fetch_and_add(&flow->bytes_in, payload);
    }
    if (ending) {
        __u32 seen = (tcp[1] & TCP_RST) ? KIVIMO_FLOW_FIN_SENT | KIVIMO_FLOW_FIN_RECEIVED : KIVIMO_FLOW_FIN_SENT;
        __u32 flags = __sync_fetch_and_or(&flow->flags, seen) | seen;
        if (tcp_done(flags))
            finish(flow, cookie);
    }
    return 1;
}

SEC("cgroup_skb/ingress")
int skb_ingress(struct __sk_buff *skb)
{
    return count(skb, 0);
}

SEC("cgroup_skb/egress")
int skb_egress(struct __sk_buff *skb)
{
    return count(skb, 1);
}

char LICENSE[] SEC("license") = "Dual MIT/GPL";
