/* SPDX-License-Identifier: MIT OR GPL-2.0-only */
/* Payload that comes with a connection's handshake, and the records a UDP
 * socket keeps for its later remotes. */
#ifndef KIVIMO_HANDSHAKE_BPF_H
#define KIVIMO_HANDSHAKE_BPF_H

#include "kernel_types.bpf.h"
#include "maps.bpf.h"
#include "share.bpf.h"
#include "listeners.bpf.h"
#include "packet.bpf.h"
#include "finish.bpf.h"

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
static __always_inline void count_handshake(struct __sk_buff *skb, struct bpf_sock *listening,
                                            const struct packet *packet)
{
    __u32 remote[4] = {};
    if (!packet->payload || !read_remote(skb, packet, remote))
        return;
    __u16 remote_port = packet->transport->ports[0];
    __u32 sequence = packet->transport->sequence;
    __u8 flags = tcp_flags(packet);
    __u64 payload = packet->payload;
    __u64 listener = bpf_get_socket_cookie(skb);
    __u64 mix = listener * 0x9e3779b97f4a7c15ull;
    mix ^= ((__u64)remote[0] << 32 | remote[1]) * 0xc2b2ae3d27d4eb4full;
    mix ^= ((__u64)remote[2] << 32 | remote[3]) * 0x165667b19e3779f9ull;
    mix ^= ((__u64)remote_port << 16 | listening->src_port) * 0x85ebca77c2b2ae63ull;
    __u64 key = (mix >> 1) | (1ull << 63);
    __u32 end = payload_end(sequence, payload, flags);
    __u32 first = bpf_ntohl(sequence);
    struct kivimo_flow *known = bpf_map_lookup_elem(&flows, &key);
    if (known) {
        const __u32 *theirs = (const __u32 *)known->remote;
        if (known->socket != listener || known->remote_port != remote_port || remote[0] != theirs[0]
            || remote[1] != theirs[1] || remote[2] != theirs[2] || remote[3] != theirs[3]
            || ((flags & TCP_SYN) && known->sent_end != first)) {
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
    fresh.remote_family = packet->family;
    fresh.local_port = listening->src_port;
    fresh.remote_port = remote_port;
    __builtin_memcpy(fresh.remote, remote, sizeof fresh.remote);
    fresh.bytes_in = payload;
    fresh.received_end = end;
    /* Which connection the mark is of: its SYN's sequence number. */
    fresh.sent_end = (flags & TCP_SYN) ? first : first - 1;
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

#endif
