/* SPDX-License-Identifier: MIT OR GPL-2.0-only */
/*
 * Kernel side of the flow source: every IP socket of the machine (any
 * protocol; an MPTCP socket's subflows as that socket)
 * gets an owner and its executable when it is created (or, when accepted,
 * its listener's), counts of the payload bytes it sends and receives, and
 * one closing record with its final counts. Each user's records hold at
 * most a share of the map; what finds no room is still counted, without
 * its program.
 *
 * The programs and the steps of counting a packet are here; the maps, the
 * shares, the program announcements, the listeners, the packet reads, the
 * handshake's payload, a record's end and the host-naming captures are in
 * the headers beside this file.
 */
#include <linux/bpf.h>
#include <bpf/bpf_helpers.h>
#include <bpf/bpf_core_read.h>
#include <bpf/bpf_endian.h>

#include "flow_records.h"
#include "kernel_types.bpf.h"
#include "maps.bpf.h"
#include "share.bpf.h"
#include "announce.bpf.h"
#include "listeners.bpf.h"
#include "packet.bpf.h"
#include "names.bpf.h"
#include "finish.bpf.h"
#include "handshake.bpf.h"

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

/* Whether the packet's bytes are sk's to count. TCP and UDP packets belong
 * to sockets of theirs only; a raw socket's bytes, or ones whose transport
 * was not reached, count under the socket's protocol, as bytes, nothing
 * more. */
static __always_inline int belongs_to(struct bpf_sock *sk, struct packet *packet)
{
    if (sk->protocol == packet->protocol && sk->type != SOCK_RAW)
        return 1;
    if (packet->reachable && sk->type != SOCK_RAW
        && (packet->protocol == IPPROTO_TCP || packet->protocol == IPPROTO_UDP))
        return 0;
    packet->protocol = sk->protocol;
    packet->ported = 0;
    packet->stream = 0;
    packet->ending = 0;
    return 1;
}

/* The record of a socket that has none yet: one older than these programs,
 * one over its user's share, a subflow of an MPTCP socket, or one a server
 * accepted. Made within the share it is charged to; what finds no room
 * counts without a record. */
static __always_inline struct kivimo_flow *make_record(struct __sk_buff *skb, struct bpf_sock *sk,
                                                       const struct packet *packet, __u64 *cookie)
{
    struct kivimo_flow fresh = {};
    fresh.protocol = packet->protocol;
    fresh.local_port = sk->src_port;
    fresh.charged = KIVIMO_CHARGE_UNOWNED;
    if (!owner_kept(&fresh, sk) && !(packet->stream && own_by_mptcp(&fresh, sk)) && packet->stream)
        own_by_listener(&fresh, skb, sk);
    /* The kernel's own raw sockets (its ICMP replies) have no program:
     * one of a program has its record from its creation. */
    if (!(fresh.flags & KIVIMO_FLOW_OWNED) && sk->type == SOCK_RAW)
        return 0;
    int added = add_record(cookie, &fresh);
    if (!added && fresh.charged != KIVIMO_CHARGE_UNOWNED && !bpf_map_lookup_elem(&flows, cookie)) {
        /* A subflow over its owner's share: still its owner's bytes. */
        fresh.charged = KIVIMO_CHARGE_UNOWNED;
        added = add_record(cookie, &fresh);
    }
    /* Not added: another CPU made it meanwhile, or there is no room. */
    struct kivimo_flow *flow = bpf_map_lookup_elem(&flows, cookie);
    if (!flow && !added)
        overflow_bytes(packet->payload, packet->egress);
    return flow;
}

/* The socket's record. Only payload makes one: a late ACK or FIN of a
 * socket already handed over must not bring it back. */
static __always_inline struct kivimo_flow *find_or_make_record(struct __sk_buff *skb, struct bpf_sock *sk,
                                                               const struct packet *packet, __u64 *cookie)
{
    struct kivimo_flow *flow = bpf_map_lookup_elem(&flows, cookie);
    if (flow || packet->payload == 0)
        return flow;
    return make_record(skb, sk, packet, cookie);
}

/* Keeps the socket's first remote in its record. The bytes of a socket
 * without connection (UDP, UDP-Lite, ping, raw...) go to each remote they
 * went to or came from: the record this gives, null when they count in no
 * record. */
static __always_inline struct kivimo_flow *note_remote(struct __sk_buff *skb, struct kivimo_flow *flow,
                                                       const struct packet *packet, __u64 cookie)
{
    if (!(flow->flags & KIVIMO_FLOW_HAS_REMOTE)) {
        if ((void *)(packet->ip + 40) <= packet->data_end) {
            __builtin_memcpy(flow->remote, packet->ip + packet->address_offset, 16);
            /* An IPv4 address is the first four bytes. */
            if (packet->address_bytes == 4)
                __builtin_memset(flow->remote + 4, 0, 12);
        } else if (packet->address_bytes == 4) {
            bpf_skb_load_bytes(skb, packet->address_offset, flow->remote, 4);
        } else {
            bpf_skb_load_bytes(skb, packet->address_offset, flow->remote, 16);
        }
        flow->remote_port = remote_port(packet);
        flow->remote_family = packet->family;
        __sync_fetch_and_or(&flow->flags, KIVIMO_FLOW_HAS_REMOTE);
        return flow;
    }
    if (packet->stream || !packet->payload)
        return flow;
    __u32 remote[4] = {};
    if (!read_remote(skb, packet, remote))
        return 0;
    return remote_part(cookie, flow, remote, remote_port(packet), packet->egress, packet->payload);
}

/* Hands the daemon what names the hosts a socket talks to: its DNS queries,
 * the answers to them, and the TLS hello a TCP socket sends first. */
static __always_inline void capture_names(struct __sk_buff *skb, struct kivimo_flow *flow, const struct packet *packet,
                                          __u64 cookie)
{
    if (!packet->payload || !packet->ported)
        return;
    const __u16 dns = bpf_htons(53);
    if (packet->egress && packet->transport->ports[1] == dns) {
        note_query(skb, flow, packet, cookie);
    } else if (!packet->egress && packet->transport->ports[0] == dns) {
        if (answers_query(skb, flow, packet))
            capture(skb, KIVIMO_EVENT_DNS, payload_offset(packet), packet->payload, cookie, flow);
    } else if (packet->egress && packet->stream && flow->bytes_out == 0 && packet->payload > 5
               && tls_handshake(skb, packet)) {
        capture(skb, KIVIMO_EVENT_HELLO, payload_offset(packet), packet->payload, cookie, flow);
    }
}

/* Adds the packet's payload to the record's counts. TCP counts what it
 * carried once: only payload beyond the furthest seen each way is new, and
 * a retransmission is not. */
static __always_inline void count_new_bytes(struct kivimo_flow *flow, const struct packet *packet)
{
    __u64 payload = packet->payload;
    if (payload && packet->stream) {
        __u32 end = payload_end(packet->transport->sequence, payload, tcp_flags(packet));
        __u32 *furthest = packet->egress ? &flow->sent_end : &flow->received_end;
        __u32 seen = packet->egress ? KIVIMO_FLOW_SENT_SEQUENCE : KIVIMO_FLOW_RECEIVED_SEQUENCE;
        if (flow->flags & seen) {
            __s32 ahead = (__s32)(end - *furthest);
            payload = ahead > 0 ? (__u64)ahead : 0;
        } else {
            __sync_fetch_and_or(&flow->flags, seen);
        }
        if (payload)
            *furthest = end;
    }
    if (!payload)
        return;
    if (packet->egress)
        __sync_fetch_and_add(&flow->bytes_out, payload);
    else
        __sync_fetch_and_add(&flow->bytes_in, payload);
}

/* A FIN going out, or a reset either way, ends what the socket sends: its
 * record is final once its program let go of it too. */
static __always_inline void finish_when_done(struct kivimo_flow *flow, const struct packet *packet, __u64 cookie)
{
    if (!packet->ending)
        return;
    __u32 seen = (tcp_flags(packet) & TCP_RST) ? KIVIMO_FLOW_FIN_SENT | KIVIMO_FLOW_FIN_RECEIVED : KIVIMO_FLOW_FIN_SENT;
    __u32 flags = __sync_fetch_and_or(&flow->flags, seen) | seen;
    if (tcp_done(flags))
        finish(flow, cookie);
}

/* Adds one packet's payload to its socket's counts. */
static __always_inline int count(struct __sk_buff *skb, int egress)
{
    struct bpf_sock *any = skb->sk;
    if (!any)
        return 1;
    struct transport transport = {};
    struct packet packet = {};
    if (!parse_packet(skb, egress, &packet, &transport))
        return 1;
    if (!egress && packet.stream && (tcp_flags(&packet) & (TCP_SYN | TCP_ACK)) == TCP_SYN)
        note_request(skb, any);
    /* Most packets without payload (ACKs) change nothing. */
    if (packet.payload == 0 && !packet.ending)
        return 1;
    struct bpf_sock *sk = bpf_sk_fullsock(any);
    if (!sk || !belongs_to(sk, &packet))
        return 1;
    if (!egress && packet.stream && sk->state == TCP_LISTEN) {
        count_handshake(skb, sk, &packet);
        return 1;
    }
    __u64 cookie = bpf_get_socket_cookie(skb);
    struct kivimo_flow *flow = find_or_make_record(skb, sk, &packet, &cookie);
    /* Final, and waiting for the daemon: late packets of the socket change
     * nothing. */
    if (!flow || (flow->flags & KIVIMO_FLOW_FINISHED))
        return 1;
    /* Payload a program sends mostly leaves in its own process. */
    if (egress && (flow->flags & KIVIMO_FLOW_UNANNOUNCED))
        retry_announcement(flow);
    flow = note_remote(skb, flow, &packet, cookie);
    if (!flow)
        return 1;
    capture_names(skb, flow, &packet, cookie);
    count_new_bytes(flow, &packet);
    finish_when_done(flow, &packet, cookie);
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
