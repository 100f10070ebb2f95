/* SPDX-License-Identifier: MIT OR GPL-2.0-only */
/* The kernel's numbers and the parts of its structures the programs read. */
#ifndef KIVIMO_KERNEL_TYPES_BPF_H
#define KIVIMO_KERNEL_TYPES_BPF_H

/* sock_create compares a socket's family with these two and leaves every other family without a
   record; listener_key copies four address bytes for AF_INET and sixteen otherwise. */
#define AF_INET 2
#define AF_INET6 10
#define IPPROTO_ICMP 1
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17
#define IPPROTO_ICMPV6 58
#define IPPROTO_SCTP 132
#define IPPROTO_UDPLITE 136
#define IPPROTO_MPTCP 262
/* belongs_to compares sk->type with this, so a raw socket's bytes always count under its own
   protocol and never pass as TCP or UDP. */
#define SOCK_RAW 3
/* IPv6 extension headers. */
#define IPV6_HOP_BY_HOP 0
#define IPV6_ROUTING 43
#define IPV6_FRAGMENT 44
#define IPV6_AUTHENTICATION 51
#define IPV6_DESTINATION 60
/* sock_release keeps the record of a TCP or MPTCP socket in either of the first two states until
   tcp_done; count hands a listener's incoming payload to count_handshake. */
#define TCP_ESTABLISHED 1
#define TCP_CLOSE_WAIT 8
#define TCP_LISTEN 10
/* Bits of tcp_flags(packet): count takes (flags & (TCP_SYN | TCP_ACK)) == TCP_SYN as a connection
   request, so a SYN-ACK (0x12) masks to 0x12 and is not one. */
#define TCP_FIN 0x01
#define TCP_SYN 0x02
#define TCP_RST 0x04
#define TCP_ACK 0x10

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
    /* mptcp_parent reads the cookie through sk.icsk_inet.sk.__sk_common.skc_cookie.counter, so
       each struct below holds just the one member on that path. */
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

#endif
